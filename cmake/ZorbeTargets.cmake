# One static library per source folder. Sources are globbed so that adding a
# file needs no edit here; a folder without sources yet is an empty interface.
add_library(zorbe_all INTERFACE)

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
  else()
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE "${PROJECT_SOURCE_DIR}" "${PROJECT_BINARY_DIR}/generated")
    target_link_libraries(${target} INTERFACE ${ARG_DEPS})
  endif()
  target_link_libraries(zorbe_all INTERFACE ${target})
endfunction()

# Folder-specific compile options (the software renderer keeps its float
# arithmetic unfused so results are the same on every build).
function(zorbe_folder_options name)
  get_target_property(type zorbe_${name} TYPE)
  if(type STREQUAL "STATIC_LIBRARY")
    target_compile_options(zorbe_${name} PRIVATE ${ARGN})
  endif()
endfunction()
