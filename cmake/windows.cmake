# The Windows build, cross-compiled with mingw-w64: a program that needs no DLL of
# the compiler's, the unit and contract tests, the wine tests and the zip.

# -static also takes in winpthread, which the posix-thread compiler links.
target_link_options(glypher PRIVATE -static)
# The thread library's GetTickCount64 is the program's own, found at run time, so
# that the program starts on Windows XP (src/platform/windows_tick_count.cpp); the
# linker must take it before it reaches kernel32.
if(CMAKE_SIZEOF_VOID_P EQUAL 4)
  target_link_options(glypher PRIVATE "-Wl,--undefined=__imp__GetTickCount64@0")
else()
  target_link_options(glypher PRIVATE "-Wl,--undefined=__imp_GetTickCount64")
endif()

# The manifest (no elevation and no file virtualisation, the systems the program knows)
# and the version resource, compiled with mingw's windres.
enable_language(RC)
if(CMAKE_SIZEOF_VOID_P EQUAL 4)
  set(GLYPHER_BITS 32)
  set(GLYPHER_MANIFEST_ARCHITECTURE x86)
else()
  set(GLYPHER_BITS 64)
  set(GLYPHER_MANIFEST_ARCHITECTURE amd64)
endif()
set(GLYPHER_VERSION_QUAD "${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.0.0")
set(GLYPHER_VERSION_COMMAS "${PROJECT_VERSION_MAJOR},${PROJECT_VERSION_MINOR},0,0")
set(GLYPHER_MANIFEST ${CMAKE_BINARY_DIR}/resources/glypher.exe.manifest)
configure_file(${CMAKE_SOURCE_DIR}/packaging/windows/glypher.exe.manifest ${GLYPHER_MANIFEST} @ONLY)
configure_file(${CMAKE_SOURCE_DIR}/packaging/windows/glypher.rc.in ${CMAKE_BINARY_DIR}/resources/glypher.rc @ONLY)
target_sources(glypher PRIVATE ${CMAKE_BINARY_DIR}/resources/glypher.rc)
set_source_files_properties(${CMAKE_BINARY_DIR}/resources/glypher.rc PROPERTIES OBJECT_DEPENDS ${GLYPHER_MANIFEST})

if(BUILD_TESTING)
  find_package(Python3 REQUIRED COMPONENTS Interpreter)
  # No mingw GoogleTest is packaged.
  include(cmake/googletest_sources.cmake)

  glypher_unit_tests(glypher_tests gtest gtest_main gmock)
  target_link_options(glypher_tests PRIVATE -static)

  # The launcher that starts a program with an exact environment block, and the
  # holder of a locked byte for the lock tests.
  add_executable(glypher_launch tests/windows/launcher.cpp)
  target_link_options(glypher_launch PRIVATE -static)
  add_executable(glypher_byte_holder tests/windows/byte_holder.cpp)
  target_link_options(glypher_byte_holder PRIVATE -static)

  # The launcher and the suites under wine are the 64-bit build's: it runs them for its
  # own programs and, when GLYPHER_WINDOWS32_BUILD names the 32-bit build beside it,
  # for that build's programs as well. The tools that read a program come from the
  # build that made it.
  if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    set(GLYPHER_WINDOWS32_BUILD "" CACHE PATH "The 32-bit Windows build whose programs the wine tests also run")
    file(GLOB windows_suites CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/windows/test_*.py)
    function(glypher_wine_suites prefix bits program unit_tests objdump)
      foreach(test_file ${windows_suites})
        get_filename_component(test_name ${test_file} NAME_WE)
        # The zip is this build's and holds both programs: it is checked once.
        if(bits EQUAL 32 AND test_name STREQUAL "test_package")
          continue()
        endif()
        add_test(NAME ${prefix}.${test_name}
                 COMMAND ${Python3_EXECUTABLE} -m unittest -v ${test_name}
                 WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}/tests/windows)
        set_tests_properties(${prefix}.${test_name} PROPERTIES TIMEOUT 600 ENVIRONMENT
          "GLYPHER_BIN=${program};GLYPHER_WINDOWS_BITS=${bits};GLYPHER_UNIT_TESTS=${unit_tests};GLYPHER_OBJDUMP=${objdump};GLYPHER_LAUNCHER=$<TARGET_FILE:glypher_launch>;GLYPHER_BYTE_HOLDER=$<TARGET_FILE:glypher_byte_holder>;GLYPHER_SOURCE_DIR=${CMAKE_SOURCE_DIR};PYTHONPATH=${CMAKE_SOURCE_DIR}/tests/lib:${CMAKE_SOURCE_DIR}/tests/windows")
      endforeach()
    endfunction()
    glypher_wine_suites(windows 64 $<TARGET_FILE:glypher> $<TARGET_FILE:glypher_tests> ${CMAKE_OBJDUMP})
    if(GLYPHER_WINDOWS32_BUILD)
      load_cache(${GLYPHER_WINDOWS32_BUILD} READ_WITH_PREFIX windows32_ CMAKE_OBJDUMP)
      glypher_wine_suites(windows32 32 ${GLYPHER_WINDOWS32_BUILD}/glypher.exe
                          ${GLYPHER_WINDOWS32_BUILD}/glypher_tests.exe ${windows32_CMAKE_OBJDUMP})
    endif()
  endif()
endif()

# `make windows-package`: both programs and their documents in one zip; the manual
# page takes its version from the project.
if(CMAKE_SIZEOF_VOID_P EQUAL 8)
  configure_file(${CMAKE_SOURCE_DIR}/doc/glypher.1 ${CMAKE_BINARY_DIR}/package-sources/glypher.1 @ONLY)
  if(GLYPHER_WINDOWS32_BUILD)
    load_cache(${GLYPHER_WINDOWS32_BUILD} READ_WITH_PREFIX windows32_ CMAKE_STRIP)
  endif()
  add_custom_target(windows_package
    COMMAND ${CMAKE_COMMAND} -DPROGRAM64=$<TARGET_FILE:glypher> -DSTRIP64=${CMAKE_STRIP}
            -DPROGRAM32=${GLYPHER_WINDOWS32_BUILD}/glypher.exe -DSTRIP32=${windows32_CMAKE_STRIP}
            -DSOURCE_DIR=${CMAKE_SOURCE_DIR} -DMANUAL=${CMAKE_BINARY_DIR}/package-sources/glypher.1
            -DSTAGE=${CMAKE_BINARY_DIR}/package -DZIP=${CMAKE_BINARY_DIR}/glypher-${PROJECT_VERSION}-windows.zip
            -P ${CMAKE_SOURCE_DIR}/cmake/windows_package.cmake
    DEPENDS glypher
    VERBATIM)
endif()
