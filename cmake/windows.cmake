# The Windows build, cross-compiled with mingw-w64: a program that needs no DLL of
# the compiler's, the unit and contract tests, the wine tests and the zip.

# -static also takes in winpthread, which the posix-thread compiler links.
target_link_options(glypher PRIVATE -static)

if(BUILD_TESTING)
  find_package(Python3 REQUIRED COMPONENTS Interpreter)
  # No mingw GoogleTest is packaged; Debian's sources build it for this target.
  set(GLYPHER_GOOGLETEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest sources to build for Windows")
  set(gtest_force_shared_crt ON CACHE BOOL "" FORCE)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  add_subdirectory(${GLYPHER_GOOGLETEST_SOURCE} googletest EXCLUDE_FROM_ALL)
  foreach(target gtest gtest_main gmock)
    # GoogleTest's own code is not held to this project's warnings.
    target_compile_options(${target} PRIVATE -w)
  endforeach()

  add_executable(glypher_tests ${glypher_test_sources})
  target_link_libraries(glypher_tests PRIVATE glypher_fake gtest gtest_main gmock)
  target_link_options(glypher_tests PRIVATE -static)

  # The launcher that starts a program with an exact environment block.
  add_executable(glypher_launch tests/windows/launcher.cpp)
  target_link_options(glypher_launch PRIVATE -static)

  # Every suite runs under wine in a prefix of its own (tests/windows/wine_session.py).
  set(glypher_wine_environment
      "GLYPHER_BIN=$<TARGET_FILE:glypher>;GLYPHER_LAUNCHER=$<TARGET_FILE:glypher_launch>;GLYPHER_UNIT_TESTS=$<TARGET_FILE:glypher_tests>;GLYPHER_SOURCE_DIR=${CMAKE_SOURCE_DIR};PYTHONPATH=${CMAKE_SOURCE_DIR}/tests/lib:${CMAKE_SOURCE_DIR}/tests/windows")
  file(GLOB windows_suites CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/windows/test_*.py)
  foreach(test_file ${windows_suites})
    get_filename_component(test_name ${test_file} NAME_WE)
    add_test(NAME windows.${test_name}
             COMMAND ${Python3_EXECUTABLE} -m unittest -v ${test_name}
             WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}/tests/windows)
    set_tests_properties(windows.${test_name} PROPERTIES ENVIRONMENT "${glypher_wine_environment}" TIMEOUT 600)
  endforeach()
endif()

# `make windows-package`: the program and its documents in one zip; the manual page
# takes its version from the project.
configure_file(${CMAKE_SOURCE_DIR}/doc/glypher.1 ${CMAKE_BINARY_DIR}/package-sources/glypher.1 @ONLY)
add_custom_target(windows_package
  COMMAND ${CMAKE_COMMAND} -DPROGRAM=$<TARGET_FILE:glypher> -DSTRIP=${CMAKE_STRIP} -DSOURCE_DIR=${CMAKE_SOURCE_DIR}
          -DMANUAL=${CMAKE_BINARY_DIR}/package-sources/glypher.1
          -DSTAGE=${CMAKE_BINARY_DIR}/package -DZIP=${CMAKE_BINARY_DIR}/glypher-${PROJECT_VERSION}-windows.zip
          -P ${CMAKE_SOURCE_DIR}/cmake/windows_package.cmake
  DEPENDS glypher
  VERBATIM)
