# What the Linux toolchain files for ARM (cmake/linux-*.cmake) share: Debian's cross
# compiler of the triplet GLYPHER_CROSS_TRIPLET, the target's libraries and headers from
# its tree, and qemu's user mode (GLYPHER_CROSS_QEMU) with the target's C library from
# that tree to run what is built.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_C_COMPILER ${GLYPHER_CROSS_TRIPLET}-gcc)
set(CMAKE_CXX_COMPILER ${GLYPHER_CROSS_TRIPLET}-g++)
set(CMAKE_FIND_ROOT_PATH /usr/${GLYPHER_CROSS_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(CMAKE_CROSSCOMPILING_EMULATOR ${GLYPHER_CROSS_QEMU} -L /usr/${GLYPHER_CROSS_TRIPLET})
