# One folder of src/, one library: its sources listed in the folder's CMakeLists.txt,
# its headers seen by itself and by what links it (the folder is its include
# directory), and what it may use named by LINKS. A header of a layer that a library
# does not link is not on its include path, so an include that runs upwards fails to
# build. The folder's unit tests join the one test binary (glypher_unit_tests), each
# built with the include path of its own library and the fake's, no other.
function(glypher_library target)
  # WHOLE_PROGRAM_TESTS: tests that go through the whole program (whole runs on the
  # system, or the system and the fake held to one table through the file services),
  # which see every layer's headers and the system's.
  cmake_parse_arguments(PARSE_ARGV 1 library "" "" "SOURCES;TESTS;WHOLE_PROGRAM_TESTS;LINKS")
  add_library(${target} STATIC ${library_SOURCES})
  target_include_directories(${target} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
  if(library_LINKS)
    target_link_libraries(${target} PUBLIC ${library_LINKS})
  endif()
  if(library_TESTS)
    list(TRANSFORM library_TESTS PREPEND ${CMAKE_CURRENT_SOURCE_DIR}/)
    set_property(GLOBAL APPEND PROPERTY GLYPHER_TESTED_LIBRARIES ${target})
    set_property(GLOBAL PROPERTY GLYPHER_TESTS_OF_${target} ${library_TESTS})
  endif()
  list(TRANSFORM library_WHOLE_PROGRAM_TESTS PREPEND ${CMAKE_CURRENT_SOURCE_DIR}/)
  set_property(GLOBAL APPEND PROPERTY GLYPHER_WHOLE_PROGRAM_TESTS ${library_WHOLE_PROGRAM_TESTS})
endfunction()

# The one test binary: each library's unit tests built as a part of their own, which
# sees the headers of that library (and of what it links), of the in-memory DOS and of
# GoogleTest, so that a test too includes only what its layer may; the whole-program
# tests with every layer's; all of them linked with the whole program's code.
function(glypher_unit_tests executable)
  get_property(libraries GLOBAL PROPERTY GLYPHER_TESTED_LIBRARIES)
  add_executable(${executable})
  foreach(library ${libraries})
    get_property(sources GLOBAL PROPERTY GLYPHER_TESTS_OF_${library})
    add_library(${library}_tests OBJECT ${sources})
    target_link_libraries(${library}_tests PRIVATE ${library} glypher_fake ${ARGN})
    target_link_libraries(${executable} PRIVATE ${library}_tests)
  endforeach()
  get_property(whole_program_tests GLOBAL PROPERTY GLYPHER_WHOLE_PROGRAM_TESTS)
  target_sources(${executable} PRIVATE ${whole_program_tests})
  target_link_libraries(${executable} PRIVATE glypher_core glypher_fake ${ARGN})
endfunction()
