# What `cmake --install` puts under the prefix: the program, the archive
# packer, their manual pages, the desktop entry and its icon, the licences
# and the documentation.
include(GNUInstallDirs)

install(TARGETS zorbe RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}")
# Installed under a name that says whose archives it packs.
install(PROGRAMS "$<TARGET_FILE:archive_pack>" DESTINATION "${CMAKE_INSTALL_BINDIR}" RENAME zorbe-archive-pack)

install(FILES "${PROJECT_SOURCE_DIR}/docs/man/zorbe.6" DESTINATION "${CMAKE_INSTALL_MANDIR}/man6")
install(FILES "${PROJECT_SOURCE_DIR}/docs/man/zorbe-archive-pack.1" DESTINATION "${CMAKE_INSTALL_MANDIR}/man1")
install(FILES "${PROJECT_SOURCE_DIR}/packaging/zorbe.desktop" DESTINATION "${CMAKE_INSTALL_DATADIR}/applications")
install(FILES "${PROJECT_SOURCE_DIR}/packaging/zorbe.svg"
        DESTINATION "${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps")

install(FILES "${PROJECT_SOURCE_DIR}/LICENSE" "${PROJECT_SOURCE_DIR}/README.md" DESTINATION "${CMAKE_INSTALL_DOCDIR}")
install(FILES "${PROJECT_SOURCE_DIR}/sample/LICENSES.md" DESTINATION "${CMAKE_INSTALL_DOCDIR}" RENAME sample-LICENSES.md)
install(DIRECTORY "${PROJECT_SOURCE_DIR}/docs/" DESTINATION "${CMAKE_INSTALL_DOCDIR}"
        PATTERN "man" EXCLUDE)
