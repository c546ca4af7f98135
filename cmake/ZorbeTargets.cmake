# One static library per source folder. Sources are globbed so that adding a
# file needs no edit here; a folder without sources yet is an empty interface.
add_library(zorbe_all INTERFACE)

# The test build compiles each folder library's sources a few at a time as one
# unit: under the sanitizers most of an ordinary source's time goes to parsing
# the same headers (the standard library, Boost, the folder's own), and a batch
# shares that parse (the libraries' objects: about 890 s of compiling one by
# one, 380 s in batches of eight; the engine's and the graphics library's test
# programs: 228 s of compiling in batches of eight, 137 s in batches of 32, so
# that on two cores the batches of 32 keep both busy and parse far less).
# Off by default, so the release and packaged
# builds compile each source alone. A source's file-local names must therefore differ from
# those of every other source of its folder; tools/check-unity-names finds two
# sources' file-local functions of one name, which a unit would make overloads.
# ZORBE_UNITY_BATCH=0 puts a whole library into one unit (the strictest check).
option(ZORBE_UNITY_LIBRARIES "Compile each folder library's sources in batches (unity build)" OFF)
set(ZORBE_UNITY_BATCH 32 CACHE STRING "Sources compiled together in one unit (0: a whole target)")

function(zorbe_library_unity target)
  if(ZORBE_UNITY_LIBRARIES)
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${ZORBE_UNITY_BATCH})
    # A source's own class may hold a type of its anonymous namespace; the
    # compiler warns of that only in an included file (where it would be a
    # fault of a header), and in a unit every source is an included file.
    target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
  endif()
endfunction()

function(zorbe_folder_library name folder)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS
       "${PROJECT_SOURCE_DIR}/${folder}/*.cpp"
       "${PROJECT_SOURCE_DIR}/${folder}/*/*.cpp")
  set(target zorbe_${name})
  if(srcs)
    add_library(${target} STATIC ${srcs})
    target_include_directories(${target} PUBLIC "${PROJECT_SOURCE_DIR}" "${PROJECT_BINARY_DIR}/generated")
    target_link_libraries(${target} PUBLIC ${ARG_DEPS})
    set_property(TARGET ${target} PROPERTY POSITION_INDEPENDENT_CODE OFF)
    zorbe_library_unity(${target})
  else()
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE "${PROJECT_SOURCE_DIR}" "${PROJECT_BINARY_DIR}/generated")
    target_link_libraries(${target} INTERFACE ${ARG_DEPS})
  endif()
  target_link_libraries(zorbe_all INTERFACE ${target})
endfunction()

# Sources of `folder` that a unity build still compiles alone (paths relative
# to the folder).
function(zorbe_unity_alone folder)
  list(TRANSFORM ARGN PREPEND "${PROJECT_SOURCE_DIR}/${folder}/" OUTPUT_VARIABLE files)
  set_source_files_properties(${files} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
endfunction()

# Folder-specific compile options (the software renderer keeps its float
# arithmetic unfused so results are the same on every build).
function(zorbe_folder_options name)
  get_target_property(type zorbe_${name} TYPE)
  if(type STREQUAL "STATIC_LIBRARY")
    target_compile_options(zorbe_${name} PRIVATE ${ARGN})
  endif()
endfunction()
