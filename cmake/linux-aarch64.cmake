# Cross-compiling glypher for 64-bit ARM Linux (arm64: Raspberry Pi 3 and later with a
# 64-bit system) with Debian's g++-aarch64-linux-gnu; built programs and tests run
# under qemu-aarch64.
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(GLYPHER_CROSS_TRIPLET aarch64-linux-gnu)
set(GLYPHER_CROSS_QEMU qemu-aarch64)
set(GLYPHER_DEBIAN_ARCHITECTURE arm64)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
