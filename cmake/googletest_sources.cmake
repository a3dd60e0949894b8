# GoogleTest built from Debian's sources (package googletest) for a target that has
# no GoogleTest packaged for it: the Windows builds and the cross-built Linux ones.
set(GLYPHER_GOOGLETEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest sources to build for the target")
set(gtest_force_shared_crt ON CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
add_subdirectory(${GLYPHER_GOOGLETEST_SOURCE} googletest EXCLUDE_FROM_ALL)
foreach(target gtest gtest_main gmock)
  # GoogleTest's own code is not held to this project's warnings.
  target_compile_options(${target} PRIVATE -w)
endforeach()
