// The yardstick of the whole-run benchmark: the least a program can do to change a
// prompt byte, which is to open the file, write one byte at an offset and close it.
// Usage: minimal_write FILE OFFSET BYTE
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fputs("usage: minimal_write FILE OFFSET BYTE\n", stderr);
        return 2;
    }
    const int fd = ::open(argv[1], O_WRONLY);
    if (fd < 0) {
        std::perror(argv[1]);
        return 1;
    }
    const auto offset = static_cast<off_t>(std::strtoll(argv[2], nullptr, 10));
    const char byte = argv[3][0];
    const bool written = ::pwrite(fd, &byte, 1, offset) == 1;
    ::close(fd);
    return written ? 0 : 1;
}
