// Holds one byte of a file locked, as another program would: "byte_holder FILE OFFSET
// MILLISECONDS" locks the byte at OFFSET with LockFileEx, writes "held" and a line end to
// standard output once it holds it, keeps it for the milliseconds, then lets it go. For
// the lock tests under wine.
#include <windows.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fputs("usage: byte_holder FILE OFFSET MILLISECONDS\n", stderr);
        return 2;
    }
    const HANDLE file = ::CreateFileA(argv[1], GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return 3;
    OVERLAPPED where{};
    where.Offset = static_cast<DWORD>(std::strtoul(argv[2], nullptr, 10));
    if (::LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &where) == 0) return 4;
    std::puts("held");
    std::fflush(stdout);
    ::Sleep(static_cast<DWORD>(std::strtoul(argv[3], nullptr, 10)));
    ::UnlockFileEx(file, 0, 1, 0, &where);
    ::CloseHandle(file);
    return 0;
}
