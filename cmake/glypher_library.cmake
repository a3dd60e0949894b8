# One folder of src/, one library: its sources listed in the folder's CMakeLists.txt,
# its headers seen by itself and by what links it (the folder is its include
# directory), and what it may use named by LINKS. A header of a layer that a library
# does not link is not on its include path, so an include that runs upwards fails to
# build. The folder's unit tests join the one test binary.
function(glypher_library target)
  cmake_parse_arguments(PARSE_ARGV 1 library "" "" "SOURCES;TESTS;LINKS")
  add_library(${target} STATIC ${library_SOURCES})
  target_include_directories(${target} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
  if(library_LINKS)
    target_link_libraries(${target} PUBLIC ${library_LINKS})
  endif()
  list(TRANSFORM library_TESTS PREPEND ${CMAKE_CURRENT_SOURCE_DIR}/)
  set_property(GLOBAL APPEND PROPERTY GLYPHER_TEST_SOURCES ${library_TESTS})
endfunction()
