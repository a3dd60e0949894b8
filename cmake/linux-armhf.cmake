# Cross-compiling glypher for 32-bit ARM Linux with hardware floating point (armhf:
# ARMv7, Raspberry Pi 2 and later with a 32-bit system) with Debian's
# g++-arm-linux-gnueabihf; built programs and tests run under qemu-arm.
set(CMAKE_SYSTEM_PROCESSOR armv7l)
set(GLYPHER_CROSS_TRIPLET arm-linux-gnueabihf)
set(GLYPHER_CROSS_QEMU qemu-arm)
set(GLYPHER_DEBIAN_ARCHITECTURE armhf)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
