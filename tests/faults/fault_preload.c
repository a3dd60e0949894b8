/* Fault injection for whole runs of glypher: loaded with LD_PRELOAD, it counts the
 * calls of each kind that the process and its forked children make, and makes the
 * Nth call of one kind fail with a chosen errno or, for reads and writes, move fewer
 * bytes than asked. Optionally the first close after that fault fails too.
 *
 * It is set up through these environment entries, which it removes (with LD_PRELOAD)
 * before the program starts, so that the program's own environment scan, its limit
 * on the number of entries and any program it starts see the environment of a run
 * without it:
 *   GLYPHER_FAULTS_KIND=kind        one of the names in kindNames below
 *   GLYPHER_FAULTS_NTH=N            the call of that kind that fails, from 1
 *   GLYPHER_FAULTS_ERRNO=number     its errno; 0 with GLYPHER_FAULTS_SHORT
 *   GLYPHER_FAULTS_SHORT=1          the read or write moves half of what was asked
 *   GLYPHER_FAULTS_FOR_GOOD=1       every later call of that kind fails as well
 *                                   (the working directory gone, memory run out)
 *   GLYPHER_FAULTS_THEN_CLOSE=number  the first close after the fault fails so
 *   GLYPHER_FAULTS_REPORT=path      written at the end: the count of each kind and
 *                                   where the fault fell (the function, the
 *                                   descriptor, the parent or a child)
 *
 * The counters lie in memory shared with forked children (the built-in command
 * interpreter is one), so the Nth call is counted over the parent and the child
 * together, and a fault can fall in either. */
#define _GNU_SOURCE
#include <dirent.h>
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <stdarg.h>
#include <stdatomic.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

enum Kind {
    kindOpen, kindRead, kindWrite, kindClose, kindStat, kindDirectory, kindFork, kindExec,
    kindWait, kindPipe, kindThread, kindUnlink, kindGetcwd, kindAlloc, kindCount
};

static const char* const kindNames[kindCount] = {
    "open", "read", "write", "close", "stat", "dir", "fork", "exec", "wait", "pipe", "thread", "unlink", "getcwd",
    "alloc"};

struct Shared {
    atomic_long calls[kindCount];
    atomic_int fired;            /* the fault has fallen */
    atomic_int closeFired;       /* the close after it has failed */
    long firedDescriptor;        /* the descriptor of a failed read, write or close, or -1 */
    int firedOnConsole;          /* that descriptor was standard output or error or a pipe */
    int firedInChild;
    char firedFunction[24];      /* the entry point that failed */
    atomic_int passedBy;         /* the Nth call cannot give the errno, so it did not fail */
    atomic_int aborted;          /* a process called abort() (std::terminate comes here) */
};

static struct Shared* shared;
static int faultKind = -1;
static long faultNth;
static int faultErrno;
static int faultShort;
static int faultForGood;
static int closeErrno;
static char reportPath[4096];
static pid_t topProcess;
/* Set while a function of the C library is looked up: what the lookup itself calls
 * (an allocation) is not the program's. */
static __thread int resolving;

extern void* __libc_malloc(size_t size);
extern void* __libc_calloc(size_t count, size_t size);
extern void* __libc_realloc(void* pointer, size_t size);
extern void* __libc_memalign(size_t alignment, size_t size);
extern void __libc_free(void* pointer);

/* The next definition of a function, that of the C library. */
#define REAL(name)                                                              \
    static __typeof__(name)* real_##name;                                       \
    if (real_##name == NULL) {                                                  \
        resolving = 1;                                                          \
        void* found = dlsym(RTLD_NEXT, #name);                                  \
        memcpy(&real_##name, &found, sizeof found);                             \
        resolving = 0;                                                          \
    }

static int kindFromName(const char* name) {
    for (int kind = 0; kind < kindCount; ++kind) {
        if (strcmp(kindNames[kind], name) == 0) return kind;
    }
    return -1;
}

static long numberFrom(const char* name) {
    const char* text = getenv(name);
    return text == NULL ? 0 : strtol(text, NULL, 10);
}

static void removeEntry(const char* name) { unsetenv(name); }

__attribute__((constructor)) static void setUp(void) {
    const char* kind = getenv("GLYPHER_FAULTS_KIND");
    if (kind != NULL) faultKind = kindFromName(kind);
    faultNth = numberFrom("GLYPHER_FAULTS_NTH");
    faultErrno = (int)numberFrom("GLYPHER_FAULTS_ERRNO");
    faultShort = numberFrom("GLYPHER_FAULTS_SHORT") != 0;
    faultForGood = numberFrom("GLYPHER_FAULTS_FOR_GOOD") != 0;
    closeErrno = (int)numberFrom("GLYPHER_FAULTS_THEN_CLOSE");
    const char* report = getenv("GLYPHER_FAULTS_REPORT");
    if (report != NULL && strlen(report) < sizeof reportPath) strcpy(reportPath, report);
    static const char* const entries[] = {"GLYPHER_FAULTS_KIND", "GLYPHER_FAULTS_NTH", "GLYPHER_FAULTS_ERRNO",
                                          "GLYPHER_FAULTS_SHORT", "GLYPHER_FAULTS_FOR_GOOD",
                                          "GLYPHER_FAULTS_THEN_CLOSE",
                                          "GLYPHER_FAULTS_REPORT", "LD_PRELOAD"};
    for (size_t i = 0; i < sizeof entries / sizeof entries[0]; ++i) removeEntry(entries[i]);
    topProcess = getpid();
    void* memory = mmap(NULL, sizeof(struct Shared), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (memory != MAP_FAILED) {
        shared = memory;
        shared->firedDescriptor = -1;
    }
}

static void appendText(char* buffer, size_t size, size_t* used, const char* text) {
    while (*text != '\0' && *used + 1 < size) buffer[(*used)++] = *text++;
    buffer[*used] = '\0';
}

static void appendNumber(char* buffer, size_t size, size_t* used, long number) {
    char digits[24];
    snprintf(digits, sizeof digits, "%ld", number);
    appendText(buffer, size, used, digits);
}

/* Written with system calls of its own, which count as none of the program's. */
__attribute__((destructor)) static void writeReport(void) {
    if (shared == NULL || reportPath[0] == '\0' || getpid() != topProcess) return;
    char text[2048];
    size_t used = 0;
    text[0] = '\0';
    for (int kind = 0; kind < kindCount; ++kind) {
        appendText(text, sizeof text, &used, "count ");
        appendText(text, sizeof text, &used, kindNames[kind]);
        appendText(text, sizeof text, &used, " ");
        appendNumber(text, sizeof text, &used, atomic_load(&shared->calls[kind]));
        appendText(text, sizeof text, &used, "\n");
    }
    if (atomic_load(&shared->fired)) {
        appendText(text, sizeof text, &used, "fired ");
        appendText(text, sizeof text, &used, shared->firedFunction);
        appendText(text, sizeof text, &used, " descriptor ");
        appendNumber(text, sizeof text, &used, shared->firedDescriptor);
        appendText(text, sizeof text, &used, shared->firedOnConsole ? " console" : " file");
        appendText(text, sizeof text, &used, shared->firedInChild ? " child\n" : " parent\n");
    }
    if (atomic_load(&shared->passedBy)) appendText(text, sizeof text, &used, "passed by\n");
    if (atomic_load(&shared->closeFired)) appendText(text, sizeof text, &used, "close failed\n");
    if (atomic_load(&shared->aborted)) appendText(text, sizeof text, &used, "aborted\n");
    const long fd = syscall(SYS_openat, AT_FDCWD, reportPath, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return;
    syscall(SYS_write, fd, text, used);
    syscall(SYS_close, fd);
}

/* A forked child that aborts (an exception that no handler takes, a thread left
 * running) looks to its parent like a command that failed: noted here, so that the
 * run is reported however well the parent carried on. */
void abort(void) {
    if (shared != NULL) atomic_store(&shared->aborted, 1);
    signal(SIGABRT, SIG_DFL);
    raise(SIGABRT);
    _exit(134);
}

/* True when the descriptor is standard output or error, or a pipe: output that the
 * harness reads rather than a file of the drive. */
static int isConsole(long fd) {
    if (fd == 1 || fd == 2) return 1;
    struct stat status;
    return fd >= 0 && syscall(SYS_fstat, fd, &status) == 0 && S_ISFIFO(status.st_mode);
}

/* Counts a call of the kind; true when it is the one to fail. */
static int falls(enum Kind kind, long fd, const char* function) {
    if (shared == NULL || resolving) return 0;
    const long call = atomic_fetch_add(&shared->calls[kind], 1) + 1;
    if ((int)kind != faultKind || call < faultNth || (call > faultNth && !faultForGood)) return 0;
    if (call > faultNth) return 1;  /* failing for good: where it first fell is reported */
    shared->firedDescriptor = fd;
    shared->firedOnConsole = isConsole(fd);
    shared->firedInChild = getpid() != topProcess;
    strncpy(shared->firedFunction, function, sizeof shared->firedFunction - 1);
    atomic_store(&shared->fired, 1);
    return 1;
}

/* Errnos that only a call that names a file can give: a call on a descriptor
 * (fstat, a directory read) never reports them. */
static int namesOnly(int error) {
    return error == ENOENT || error == ELOOP || error == ENAMETOOLONG || error == ENOTDIR || error == EACCES ||
           error == EMFILE || error == ENFILE;
}

/* falls() for a call on a descriptor: the Nth call passes when it cannot give the
 * errno (a directory read can meet its directory removed: ENOENT stays). */
static int fallsOnDescriptor(enum Kind kind, long fd, const char* function, int directoryRead) {
    if (shared == NULL || resolving) return 0;
    const int applies = !namesOnly(faultErrno) || (directoryRead && faultErrno == ENOENT);
    if ((int)kind == faultKind && !applies) {
        const long call = atomic_fetch_add(&shared->calls[kind], 1) + 1;
        if (call == faultNth) atomic_store(&shared->passedBy, 1);
        return 0;
    }
    return falls(kind, fd, function);
}

static int failWith(int result) {
    errno = faultErrno;
    return result;
}

/* The close that follows the fault, when one is asked to fail: the descriptor is
 * released all the same, as Linux does for every close that reports a failure. */
static int closeFalls(void) {
    if (shared == NULL || closeErrno == 0 || !atomic_load(&shared->fired)) return 0;
    int expected = 0;
    return atomic_compare_exchange_strong(&shared->closeFired, &expected, 1);
}

/* open and openat */

static int openMode(int flags, va_list arguments) {
    return (flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE ? va_arg(arguments, int) : 0;
}

int open(const char* path, int flags, ...) {
    REAL(open);
    va_list arguments;
    va_start(arguments, flags);
    const int mode = openMode(flags, arguments);
    va_end(arguments);
    if (falls(kindOpen, -1, __func__)) return failWith(-1);
    return real_open(path, flags, mode);
}

int open64(const char* path, int flags, ...) {
    REAL(open64);
    va_list arguments;
    va_start(arguments, flags);
    const int mode = openMode(flags, arguments);
    va_end(arguments);
    if (falls(kindOpen, -1, __func__)) return failWith(-1);
    return real_open64(path, flags, mode);
}

int openat(int directory, const char* path, int flags, ...) {
    REAL(openat);
    va_list arguments;
    va_start(arguments, flags);
    const int mode = openMode(flags, arguments);
    va_end(arguments);
    if (falls(kindOpen, -1, __func__)) return failWith(-1);
    return real_openat(directory, path, flags, mode);
}

int openat64(int directory, const char* path, int flags, ...) {
    REAL(openat64);
    va_list arguments;
    va_start(arguments, flags);
    const int mode = openMode(flags, arguments);
    va_end(arguments);
    if (falls(kindOpen, -1, __func__)) return failWith(-1);
    return real_openat64(directory, path, flags, mode);
}

int creat(const char* path, mode_t mode) {
    REAL(creat);
    if (falls(kindOpen, -1, __func__)) return failWith(-1);
    return real_creat(path, mode);
}

/* read and write: a short transfer moves half of what was asked, at least one byte */

static size_t shortened(size_t size) { return size > 1 ? size / 2 : size; }

ssize_t read(int fd, void* buffer, size_t size) {
    REAL(read);
    if (falls(kindRead, fd, __func__)) return faultShort ? real_read(fd, buffer, shortened(size)) : failWith(-1);
    return real_read(fd, buffer, size);
}

ssize_t pread(int fd, void* buffer, size_t size, off_t offset) {
    REAL(pread);
    if (falls(kindRead, fd, __func__)) {
        return faultShort ? real_pread(fd, buffer, shortened(size), offset) : failWith(-1);
    }
    return real_pread(fd, buffer, size, offset);
}

ssize_t pread64(int fd, void* buffer, size_t size, off_t offset) {
    REAL(pread64);
    if (falls(kindRead, fd, __func__)) {
        return faultShort ? real_pread64(fd, buffer, shortened(size), offset) : failWith(-1);
    }
    return real_pread64(fd, buffer, size, offset);
}

ssize_t write(int fd, const void* buffer, size_t size) {
    REAL(write);
    if (falls(kindWrite, fd, __func__)) return faultShort ? real_write(fd, buffer, shortened(size)) : failWith(-1);
    return real_write(fd, buffer, size);
}

ssize_t pwrite(int fd, const void* buffer, size_t size, off_t offset) {
    REAL(pwrite);
    if (falls(kindWrite, fd, __func__)) {
        return faultShort ? real_pwrite(fd, buffer, shortened(size), offset) : failWith(-1);
    }
    return real_pwrite(fd, buffer, size, offset);
}

ssize_t pwrite64(int fd, const void* buffer, size_t size, off_t offset) {
    REAL(pwrite64);
    if (falls(kindWrite, fd, __func__)) {
        return faultShort ? real_pwrite64(fd, buffer, shortened(size), offset) : failWith(-1);
    }
    return real_pwrite64(fd, buffer, size, offset);
}

/* close: a failing close still releases the descriptor */

int close(int fd) {
    REAL(close);
    const int fails = falls(kindClose, fd, __func__);
    const int result = real_close(fd);
    if (fails) return failWith(-1);
    if (closeFalls()) {
        errno = closeErrno;
        return -1;
    }
    return result;
}

int closedir(DIR* directory) {
    REAL(closedir);
    const int fails = falls(kindClose, dirfd(directory), __func__);
    const int result = real_closedir(directory);
    if (fails) return failWith(-1);
    if (closeFalls()) {
        errno = closeErrno;
        return -1;
    }
    return result;
}

/* the stat family, and the other calls that look a name up */

/* An fstatat or statx of the descriptor itself, with an empty name. */
static int onDescriptorItself(const char* path, int flags) { return (flags & AT_EMPTY_PATH) && path[0] == '\0'; }

int stat(const char* path, struct stat* status) {
    REAL(stat);
    if (falls(kindStat, -1, __func__)) return failWith(-1);
    return real_stat(path, status);
}

int stat64(const char* path, struct stat64* status) {
    REAL(stat64);
    if (falls(kindStat, -1, __func__)) return failWith(-1);
    return real_stat64(path, status);
}

int lstat(const char* path, struct stat* status) {
    REAL(lstat);
    if (falls(kindStat, -1, __func__)) return failWith(-1);
    return real_lstat(path, status);
}

int lstat64(const char* path, struct stat64* status) {
    REAL(lstat64);
    if (falls(kindStat, -1, __func__)) return failWith(-1);
    return real_lstat64(path, status);
}

int fstat(int fd, struct stat* status) {
    REAL(fstat);
    if (fallsOnDescriptor(kindStat, fd, __func__, 0)) return failWith(-1);
    return real_fstat(fd, status);
}

int fstat64(int fd, struct stat64* status) {
    REAL(fstat64);
    if (fallsOnDescriptor(kindStat, fd, __func__, 0)) return failWith(-1);
    return real_fstat64(fd, status);
}

int fstatat(int directory, const char* path, struct stat* status, int flags) {
    REAL(fstatat);
    if (onDescriptorItself(path, flags) ? fallsOnDescriptor(kindStat, directory, __func__, 0)
                                        : falls(kindStat, -1, __func__)) {
        return failWith(-1);
    }
    return real_fstatat(directory, path, status, flags);
}

int fstatat64(int directory, const char* path, struct stat64* status, int flags) {
    REAL(fstatat64);
    if (onDescriptorItself(path, flags) ? fallsOnDescriptor(kindStat, directory, __func__, 0)
                                        : falls(kindStat, -1, __func__)) {
        return failWith(-1);
    }
    return real_fstatat64(directory, path, status, flags);
}

int statx(int directory, const char* path, int flags, unsigned int mask, struct statx* status) {
    REAL(statx);
    if (onDescriptorItself(path, flags) ? fallsOnDescriptor(kindStat, directory, __func__, 0)
                                        : falls(kindStat, -1, __func__)) {
        return failWith(-1);
    }
    return real_statx(directory, path, flags, mask, status);
}

ssize_t readlink(const char* path, char* buffer, size_t size) {
    REAL(readlink);
    if (falls(kindStat, -1, __func__)) return failWith(-1);
    return real_readlink(path, buffer, size);
}

char* realpath(const char* path, char* resolved) {
    REAL(realpath);
    if (falls(kindStat, -1, __func__)) {
        errno = faultErrno;
        return NULL;
    }
    return real_realpath(path, resolved);
}

/* directory reads */

DIR* opendir(const char* path) {
    REAL(opendir);
    if (falls(kindDirectory, -1, __func__)) {
        errno = faultErrno;
        return NULL;
    }
    return real_opendir(path);
}

DIR* fdopendir(int fd) {
    REAL(fdopendir);
    if (fallsOnDescriptor(kindDirectory, fd, __func__, 0)) {
        errno = faultErrno;
        return NULL;
    }
    return real_fdopendir(fd);
}

struct dirent* readdir(DIR* directory) {
    REAL(readdir);
    if (fallsOnDescriptor(kindDirectory, dirfd(directory), __func__, 1)) {
        errno = faultErrno;
        return NULL;
    }
    return real_readdir(directory);
}

struct dirent64* readdir64(DIR* directory) {
    REAL(readdir64);
    if (fallsOnDescriptor(kindDirectory, dirfd(directory), __func__, 1)) {
        errno = faultErrno;
        return NULL;
    }
    return real_readdir64(directory);
}

ssize_t getdents64(int fd, void* buffer, size_t size) {
    REAL(getdents64);
    if (fallsOnDescriptor(kindDirectory, fd, __func__, 1)) return failWith(-1);
    return real_getdents64(fd, buffer, size);
}

/* Only getdents64 is counted among the calls made through syscall(). */
long syscall(long number, ...) {
    REAL(syscall);
    va_list arguments;
    va_start(arguments, number);
    long argument[6];
    for (int i = 0; i < 6; ++i) argument[i] = va_arg(arguments, long);
    va_end(arguments);
    if (number == SYS_getdents64 && fallsOnDescriptor(kindDirectory, argument[0], __func__, 1)) return failWith(-1);
    return real_syscall(number, argument[0], argument[1], argument[2], argument[3], argument[4], argument[5]);
}

/* child programs */

pid_t fork(void) {
    REAL(fork);
    if (falls(kindFork, -1, __func__)) return failWith(-1);
    return real_fork();
}

int posix_spawn(pid_t* pid, const char* path, const posix_spawn_file_actions_t* actions,
                const posix_spawnattr_t* attributes, char* const argv[], char* const envp[]) {
    REAL(posix_spawn);
    if (falls(kindFork, -1, __func__)) return faultErrno;
    return real_posix_spawn(pid, path, actions, attributes, argv, envp);
}

int posix_spawnp(pid_t* pid, const char* file, const posix_spawn_file_actions_t* actions,
                 const posix_spawnattr_t* attributes, char* const argv[], char* const envp[]) {
    REAL(posix_spawnp);
    if (falls(kindFork, -1, __func__)) return faultErrno;
    return real_posix_spawnp(pid, file, actions, attributes, argv, envp);
}

int execve(const char* path, char* const argv[], char* const envp[]) {
    REAL(execve);
    if (falls(kindExec, -1, __func__)) return failWith(-1);
    return real_execve(path, argv, envp);
}

int execv(const char* path, char* const argv[]) {
    REAL(execv);
    if (falls(kindExec, -1, __func__)) return failWith(-1);
    return real_execv(path, argv);
}

int execvp(const char* file, char* const argv[]) {
    REAL(execvp);
    if (falls(kindExec, -1, __func__)) return failWith(-1);
    return real_execvp(file, argv);
}

/* A wait that fails with ECHILD does so once the child has ended and is reaped, as it
 * does for a process that inherited SIGCHLD ignored; any other errno fails at once,
 * with the child perhaps still running. */
int waitid(idtype_t type, id_t id, siginfo_t* info, int options) {
    REAL(waitid);
    if (falls(kindWait, -1, __func__)) {
        if (faultErrno == ECHILD) real_waitid(type, id, info, options & ~WNOWAIT);
        return failWith(-1);
    }
    return real_waitid(type, id, info, options);
}

pid_t waitpid(pid_t pid, int* status, int options) {
    REAL(waitpid);
    if (falls(kindWait, -1, __func__)) {
        if (faultErrno == ECHILD) real_waitpid(pid, status, options);
        return failWith(-1);
    }
    return real_waitpid(pid, status, options);
}

pid_t wait(int* status) {
    REAL(wait);
    if (falls(kindWait, -1, __func__)) {
        if (faultErrno == ECHILD) real_wait(status);
        return failWith(-1);
    }
    return real_wait(status);
}

int pipe(int ends[2]) {
    REAL(pipe);
    if (falls(kindPipe, -1, __func__)) return failWith(-1);
    return real_pipe(ends);
}

int pipe2(int ends[2], int flags) {
    REAL(pipe2);
    if (falls(kindPipe, -1, __func__)) return failWith(-1);
    return real_pipe2(ends, flags);
}

int dup(int fd) {
    REAL(dup);
    if (falls(kindPipe, fd, __func__)) return failWith(-1);
    return real_dup(fd);
}

int dup2(int fd, int target) {
    REAL(dup2);
    if (falls(kindPipe, fd, __func__)) return failWith(-1);
    return real_dup2(fd, target);
}

int dup3(int fd, int target, int flags) {
    REAL(dup3);
    if (falls(kindPipe, fd, __func__)) return failWith(-1);
    return real_dup3(fd, target, flags);
}

/* threads, which the drive walk starts to read directories side by side */

int pthread_create(pthread_t* thread, const pthread_attr_t* attributes, void* (*start)(void*), void* argument) {
    REAL(pthread_create);
    if (falls(kindThread, -1, __func__)) return faultErrno;
    return real_pthread_create(thread, attributes, start, argument);
}

/* removal */

int unlink(const char* path) {
    REAL(unlink);
    if (falls(kindUnlink, -1, __func__)) return failWith(-1);
    return real_unlink(path);
}

int unlinkat(int directory, const char* path, int flags) {
    REAL(unlinkat);
    if (falls(kindUnlink, -1, __func__)) return failWith(-1);
    return real_unlinkat(directory, path, flags);
}

int remove(const char* path) {
    REAL(remove);
    if (falls(kindUnlink, -1, __func__)) return failWith(-1);
    return real_remove(path);
}

int rmdir(const char* path) {
    REAL(rmdir);
    if (falls(kindUnlink, -1, __func__)) return failWith(-1);
    return real_rmdir(path);
}

/* the working directory */

char* getcwd(char* buffer, size_t size) {
    REAL(getcwd);
    if (falls(kindGetcwd, -1, __func__)) {
        errno = faultErrno;
        return NULL;
    }
    return real_getcwd(buffer, size);
}

/* allocation, which operator new and the C library's own allocations go through; the
 * memory itself comes from the C library's allocator */

void* malloc(size_t size) {
    if (falls(kindAlloc, -1, __func__)) {
        errno = ENOMEM;
        return NULL;
    }
    return __libc_malloc(size);
}

void* calloc(size_t count, size_t size) {
    if (falls(kindAlloc, -1, __func__)) {
        errno = ENOMEM;
        return NULL;
    }
    return __libc_calloc(count, size);
}

void* realloc(void* pointer, size_t size) {
    if (size != 0 && falls(kindAlloc, -1, __func__)) {
        errno = ENOMEM;
        return NULL;
    }
    return __libc_realloc(pointer, size);
}

void free(void* pointer) { __libc_free(pointer); }

void* aligned_alloc(size_t alignment, size_t size) {
    if (falls(kindAlloc, -1, __func__)) {
        errno = ENOMEM;
        return NULL;
    }
    return __libc_memalign(alignment, size);
}

void* memalign(size_t alignment, size_t size) {
    if (falls(kindAlloc, -1, __func__)) {
        errno = ENOMEM;
        return NULL;
    }
    return __libc_memalign(alignment, size);
}

int posix_memalign(void** result, size_t alignment, size_t size) {
    if (falls(kindAlloc, -1, __func__)) return ENOMEM;
    void* memory = __libc_memalign(alignment, size);
    if (memory == NULL) return ENOMEM;
    *result = memory;
    return 0;
}
