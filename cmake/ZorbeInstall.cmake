# What `cmake --install` puts under the prefix: the program and its TLS
# module, the archive packer, their manual pages, the desktop entry and its
# icon, the licences, the documentation and the sample game.
include(GNUInstallDirs)

install(TARGETS zorbe RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}")
# The TLS module, where the installed program looks for it.
install(TARGETS zorbe_tls LIBRARY DESTINATION "${CMAKE_INSTALL_LIBDIR}/zorbe")
# Installed under a name that says whose archives it packs.
install(PROGRAMS "$<TARGET_FILE:archive_pack>" DESTINATION "${CMAKE_INSTALL_BINDIR}" RENAME zorbe-archive-pack)

install(FILES "${PROJECT_SOURCE_DIR}/docs/man/zorbe.6" DESTINATION "${CMAKE_INSTALL_MANDIR}/man6")
install(FILES "${PROJECT_SOURCE_DIR}/docs/man/zorbe-archive-pack.1" DESTINATION "${CMAKE_INSTALL_MANDIR}/man1")
install(FILES "${PROJECT_SOURCE_DIR}/packaging/zorbe.desktop" DESTINATION "${CMAKE_INSTALL_DATADIR}/applications")
install(FILES "${PROJECT_SOURCE_DIR}/packaging/zorbe.svg"
        DESTINATION "${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps")

# The README as installed: it stands beside the documents, which the source
# tree keeps under docs/ (its links lose that part), without what only the
# source tree has (the build and test scripts, the folders' layout, the
# developers' notes: the blocks between "<!-- source tree only -->" and
# "<!-- end source tree only -->"), with the text kept for it in
# "<!-- installed: ... -->" blocks (which hold no ">"), and with the sample
# game where it is installed.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/README.md")
file(READ "${PROJECT_SOURCE_DIR}/README.md" zorbe_readme)
while(TRUE)
  string(FIND "${zorbe_readme}" "<!-- source tree only -->\n" zorbe_from)
  if(zorbe_from EQUAL -1)
    break()
  endif()
  string(SUBSTRING "${zorbe_readme}" ${zorbe_from} -1 zorbe_rest)
  set(zorbe_end_mark "<!-- end source tree only -->\n")
  string(FIND "${zorbe_rest}" "${zorbe_end_mark}" zorbe_to)
  if(zorbe_to EQUAL -1)
    message(FATAL_ERROR "README.md: a source-tree-only block without its end")
  endif()
  string(LENGTH "${zorbe_end_mark}" zorbe_mark_length)
  math(EXPR zorbe_to "${zorbe_to} + ${zorbe_mark_length}")
  string(SUBSTRING "${zorbe_readme}" 0 ${zorbe_from} zorbe_head)
  string(SUBSTRING "${zorbe_rest}" ${zorbe_to} -1 zorbe_tail)
  set(zorbe_readme "${zorbe_head}${zorbe_tail}")
endwhile()
string(REGEX REPLACE "<!-- installed:\n([^>]*)\n-->\n" "\\1\n" zorbe_readme "${zorbe_readme}")
string(REPLACE "](docs/" "](" zorbe_readme "${zorbe_readme}")
string(REPLACE "`sample/`" "`share/zorbe/sample`" zorbe_readme "${zorbe_readme}")
string(REPLACE "`sample/" "`share/zorbe/sample/" zorbe_readme "${zorbe_readme}")
set(zorbe_installed_readme "${CMAKE_CURRENT_BINARY_DIR}/installed/README.md")
set(zorbe_readme_before "")
if(EXISTS "${zorbe_installed_readme}")
  file(READ "${zorbe_installed_readme}" zorbe_readme_before)
endif()
if(NOT zorbe_readme_before STREQUAL zorbe_readme)
  file(WRITE "${zorbe_installed_readme}" "${zorbe_readme}")
endif()
install(FILES "${PROJECT_SOURCE_DIR}/LICENSE" "${zorbe_installed_readme}"
        DESTINATION "${CMAKE_INSTALL_DOCDIR}")
install(FILES "${PROJECT_SOURCE_DIR}/sample/LICENSES.md" DESTINATION "${CMAKE_INSTALL_DOCDIR}" RENAME sample-LICENSES.md)
install(DIRECTORY "${PROJECT_SOURCE_DIR}/docs/" DESTINATION "${CMAKE_INSTALL_DOCDIR}"
        PATTERN "man" EXCLUDE)

# The sample game, to play and to copy from (the README and the guide say
# where it is).
install(DIRECTORY "${PROJECT_SOURCE_DIR}/sample/" DESTINATION "${CMAKE_INSTALL_DATADIR}/zorbe/sample")
