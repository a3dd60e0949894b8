# The DOS program: Debian's GCC in its 16-bit code mode for a 386 or later, freestanding,
# without exceptions or run-time type information, linked by GNU ld into a .COM.
set(CMAKE_SYSTEM_NAME Generic)
set(CMAKE_SYSTEM_PROCESSOR i386)
set(CMAKE_CXX_COMPILER g++)
set(CMAKE_C_COMPILER gcc)
set(GLYPHER_DOS ON CACHE BOOL "Build the DOS program" FORCE)
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)
set(CMAKE_CXX_FLAGS_INIT "-DGLYPHER_DOS_PROGRAM=1 -m16 -march=i386 -ffreestanding -fno-exceptions -fno-rtti -fno-asynchronous-unwind-tables -fno-unwind-tables -fno-threadsafe-statics -fno-stack-protector -fno-pic -fno-pie -ffunction-sections -fdata-sections -Os")
