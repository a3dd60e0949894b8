# The tests of a cross-built Linux program (cmake/linux-*.cmake) run under qemu's user
# mode, which the toolchain file names in CMAKE_CROSSCOMPILING_EMULATOR with the
# target's C library: the unit tests through CMake's emulator, the end-to-end and
# terminal suites through a wrapper that they run as the program. No binfmt
# registration is needed: qemu runs the target's program, and the host programs that
# it starts in turn (a COMSPEC= interpreter, say) run natively.
include(cmake/googletest_sources.cmake)

list(GET CMAKE_CROSSCOMPILING_EMULATOR 0 emulator)
list(SUBLIST CMAKE_CROSSCOMPILING_EMULATOR 1 -1 emulator_arguments)
find_program(GLYPHER_QEMU ${emulator} REQUIRED)
set(emulator_command "\"${GLYPHER_QEMU}\"")
foreach(argument ${emulator_arguments})
  string(APPEND emulator_command ", \"${argument}\"")
endforeach()

# The wrapper is a program of the host's, built by the host's C compiler.
find_program(GLYPHER_HOST_CC NAMES cc gcc REQUIRED)
set(wrapper_source ${CMAKE_SOURCE_DIR}/tests/emulated/glypher_emulated.c)
set(GLYPHER_SUITE_PROGRAM ${CMAKE_BINARY_DIR}/glypher-emulated)
file(WRITE ${CMAKE_BINARY_DIR}/emulated/emulator_command.h.in
     "#define GLYPHER_EMULATOR_COMMAND ${emulator_command}\n")
configure_file(${CMAKE_BINARY_DIR}/emulated/emulator_command.h.in
               ${CMAKE_BINARY_DIR}/emulated/emulator_command.h COPYONLY)
add_custom_command(OUTPUT ${GLYPHER_SUITE_PROGRAM}
  COMMAND ${GLYPHER_HOST_CC} -std=gnu11 -O2 -Wall -Wextra -I${CMAKE_BINARY_DIR}/emulated
          -o ${GLYPHER_SUITE_PROGRAM} ${wrapper_source}
  DEPENDS ${wrapper_source} ${CMAKE_BINARY_DIR}/emulated/emulator_command.h
  VERBATIM)
add_custom_target(glypher_emulated ALL DEPENDS ${GLYPHER_SUITE_PROGRAM})

# The suites skip what cannot be tried under the emulator (GLYPHER_EMULATOR), and
# read the target's program itself where they look into the file (GLYPHER_TARGET_BIN).
set(GLYPHER_SUITE_ENVIRONMENT "GLYPHER_EMULATOR=${GLYPHER_QEMU};GLYPHER_TARGET_BIN=$<TARGET_FILE:glypher>")
