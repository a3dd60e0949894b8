// The least work that a walk of every directory needs, as the yardstick of the drive
// walk: each directory opened from its parent's descriptor, read with getdents64 until
// it gives 0, closed; one thread per usable processor, 8 at most, taking directories
// from one shared stack. No names are kept, sorted or matched. Prints the number of
// directories and files it saw.
// Usage: floor_walk DIRECTORY
#include <dirent.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

namespace {

constexpr int directoryFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// Directories opened and not yet read. A directory's subdirectories are opened while
// it is read, so it can be closed at once; the stack then holds their descriptors.
std::mutex stackMutex;
std::condition_variable stackReady;
std::vector<int> stack;
int busy = 0;
std::atomic<long> directories{0};
std::atomic<long> files{0};

void work() {
    std::vector<char> buffer(64 * 1024);
    long ownDirectories = 0;
    long ownFiles = 0;
    for (;;) {
        int fd = -1;
        {
            std::unique_lock lock(stackMutex);
            stackReady.wait(lock, [] { return !stack.empty() || busy == 0; });
            if (stack.empty()) break;
            fd = stack.back();
            stack.pop_back();
            ++busy;
        }
        ++ownDirectories;
        std::vector<int> opened;
        for (;;) {
            const long count = ::syscall(SYS_getdents64, fd, buffer.data(), buffer.size());
            if (count <= 0) break;
            for (long at = 0; at < count;) {
                const char* record = buffer.data() + at;
                unsigned short length = 0;
                std::memcpy(&length, record + 16, sizeof length);
                at += length;
                const char* name = record + 19;
                if (record[18] == DT_DIR) {
                    if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
                    const int child = ::openat(fd, name, directoryFlags);
                    if (child >= 0) opened.push_back(child);
                } else {
                    ++ownFiles;
                }
            }
        }
        ::close(fd);
        std::lock_guard lock(stackMutex);
        stack.insert(stack.end(), opened.begin(), opened.end());
        if (--busy == 0 || !opened.empty()) stackReady.notify_all();
    }
    directories += ownDirectories;
    files += ownFiles;
    stackReady.notify_all();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: floor_walk DIRECTORY\n");
        return 2;
    }
    // The stack holds a descriptor for each directory opened and not yet read.
    struct rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) == 0) {
        limit.rlim_cur = limit.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &limit);
    }
    const int start = ::open(argv[1], directoryFlags);
    if (start < 0) {
        std::perror(argv[1]);
        return 1;
    }
    stack.push_back(start);
    // Grown now, while there is one thread, the descriptor table is not grown under
    // the walk (the kernel then waits for every thread to let go of the old table).
    if (const int high = ::fcntl(start, F_DUPFD_CLOEXEC, 1023); high >= 0) ::close(high);
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    const int processors = ::sched_getaffinity(0, sizeof allowed, &allowed) == 0 ? CPU_COUNT(&allowed) : 1;
    std::vector<std::thread> helpers;
    for (int i = 1; i < std::clamp(processors, 1, 8); ++i) helpers.emplace_back(work);
    work();
    for (std::thread& helper : helpers) helper.join();
    std::printf("%ld directories, %ld files\n", directories.load(), files.load());
    return 0;
}
