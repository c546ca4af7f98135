# Tests write only under their own temporary folders. CTest runs this script
# before the tests of a run (MODE=record: the names in the watched folders go
# to LIST) and after them (MODE=check: a name that was not there before fails
# the check and is listed). FOLDERS (top level only) and TREES (with every
# sub-folder) are lists separated by "|". Names starting with "." are left out
# (an editor's swap files, a version-control folder).
if(NOT MODE OR NOT LIST)
  message(FATAL_ERROR "check_litter: MODE and LIST must be given")
endif()
string(REPLACE "|" ";" folders "${FOLDERS}")
string(REPLACE "|" ";" trees "${TREES}")

set(names "")
foreach(folder ${folders})
  file(GLOB found LIST_DIRECTORIES true "${folder}/*")
  list(APPEND names ${found})
endforeach()
foreach(tree ${trees})
  file(GLOB_RECURSE found LIST_DIRECTORIES true "${tree}/*")
  list(APPEND names ${found})
endforeach()
list(FILTER names EXCLUDE REGEX "/\\.[^/]*$")
list(FILTER names EXCLUDE REGEX "/\\.[^/]*/")
list(REMOVE_DUPLICATES names)
list(REMOVE_ITEM names "${LIST}")  # the check's own list
# CMake's own record of an install (the app suite's install test runs
# `cmake --install` on this build, and CMake writes it beside the cache).
list(FILTER names EXCLUDE REGEX "/install_manifest\\.txt$")
list(SORT names)

if(MODE STREQUAL "record")
  string(REPLACE ";" "\n" text "${names}")
  file(WRITE "${LIST}" "${text}\n")
elseif(MODE STREQUAL "check")
  if(NOT EXISTS "${LIST}")
    message(STATUS "check_litter: no list of the names before the run (${LIST}); nothing to compare")
    return()
  endif()
  file(STRINGS "${LIST}" before)
  set(added ${names})
  if(before)
    list(REMOVE_ITEM added ${before})
  endif()
  if(added)
    string(REPLACE ";" "\n  " shown "${added}")
    message(FATAL_ERROR "A test wrote outside its own temporary folder; new since the run began:\n  ${shown}\n"
                        "(They are left in place for a look; the next run takes them as there before.)")
  endif()
  message(STATUS "check_litter: nothing new in the watched folders")
else()
  message(FATAL_ERROR "check_litter: MODE is record or check, not ${MODE}")
endif()
