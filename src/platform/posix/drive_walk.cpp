#include "drive_walk.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#ifdef __linux__
#include <sched.h>
#endif

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

#include "directory_reader.h"
#include "mount_points.h"
#include "posix_file_mode.h"
#include "scoped_fd.h"

namespace glypher::platform {

namespace {

using MountNode = MountPointTree::Node;

// Every directory is opened from its parent's descriptor, never by a path from
// the top, so that no link swapped in on the way can take the walk off the drive.
constexpr int directoryFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

bool outOfDescriptors(int error) { return error == EMFILE || error == ENFILE; }

// Where the volume of the walk's start ends. Where the kernel lists the mount points
// below the start, they are passed over without being opened, so that the walk never
// touches an automounted or unreachable network share and costs nothing more per
// directory; otherwise each directory's device is compared with the start's.
class VolumeBoundary {
public:
    VolumeBoundary(int startFd, WalkReading reading) {
#if GLYPHER_HAVE_KERNEL_LISTS
        if (reading == WalkReading::kernelLists) {
            mountPoints_ = readMountPointsBelow(startFd);
            if (mountPoints_) return;
        }
#else
        (void)reading;
#endif
        struct stat status{};
        if (::fstat(startFd, &status) == 0) startDevice_ = status.st_dev;
    }

    // The start's place among the mount points; nullptr where none lie below.
    const MountNode* start() const { return mountPoints_ ? mountPoints_->top() : nullptr; }

    // Whether the subdirectory whose place among the mount points is below (see
    // MountPointTree::step) is another volume, never to be opened.
    static bool isMountPoint(const MountNode* below) { return below != nullptr && below->mountPoint; }

    // Opens a subdirectory, or gives -1 (errno set) where the walk does not go: a
    // link, an unreadable directory, another device (EXDEV).
    int open(int parentFd, const char* name) const {
        ScopedFd fd(::openat(parentFd, name, directoryFlags));
        if (!fd.valid() || !startDevice_) return fd.release();
        struct stat status{};
        if (::fstat(fd.get(), &status) != 0 || status.st_dev != *startDevice_) {
            fd.reset();
            errno = EXDEV;
            return -1;
        }
        return fd.release();
    }

private:
    std::optional<MountPointTree> mountPoints_;
    std::optional<dev_t> startDevice_;
};

// The matching files that the reader found in the directory open on fd, whose DOS
// path is dosPath (ending in "\"). Matches are rare, so only they pay for a look at
// the mode.
void addMatches(int fd, const DirectoryReader& reader, const std::string& dosPath, std::vector<KeptMatchedFile>& found) {
    for (const std::string_view name : reader.files()) {
        struct stat status{};
        if (::fstatat(fd, name.data(), &status, AT_SYMLINK_NOFOLLOW) != 0) continue;  // gone meanwhile
        found.push_back(KeptMatchedFile{dosPath + std::string(name), name.starts_with('.'), modeIsReadOnly(status.st_mode)});
    }
}

// The processors this process may run on, as many threads as are worth starting.
unsigned usableProcessors() {
#ifdef __linux__
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (::sched_getaffinity(0, sizeof allowed, &allowed) == 0) return static_cast<unsigned>(CPU_COUNT(&allowed));
#endif
    return std::thread::hardware_concurrency();
}

// How many descriptors the walk may have open at once: half the soft limit, so that
// the rest of the process keeps room, and no more than a walk ever needs.
std::size_t descriptorBound() {
    constexpr std::size_t most = 512;
    struct rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return most;
    return std::min<std::size_t>(most, static_cast<std::size_t>(limit.rlim_cur) / 2);
}

// A directory whose subdirectories wait to be opened from it. Its descriptor is kept
// while the descriptor bound allows; otherwise, or when descriptors run short, it is
// let go, and the directory is opened again by its names from the nearest ancestor
// still open.
struct Parent {
    Parent() = default;
    Parent(const Parent&) = delete;
    Parent& operator=(const Parent&) = delete;
    // Lets go of the ancestors no one else holds one after another: left to the
    // shared pointers, a chain as deep as a user may make it would be let go by one
    // nested call for each level, and overflow the stack.
    ~Parent() {
        std::shared_ptr<Parent> above = std::move(up);
        while (above && above.use_count() == 1) above = std::move(above->up);
    }

    std::shared_ptr<Parent> up;  // nullptr for the start
    std::string name;            // its name in up
    std::uint32_t rank = 0;      // among the subdirectories of up, by name
    std::shared_mutex mutex;     // shared while directory is used, alone while it changes
    OpenDirectory directory;     // not valid while let go
    bool mayLetGo = true;        // false for the start, which is never let go
    std::atomic<std::size_t> waiting{0};  // subdirectories not yet opened from it
};

// A directory waiting to be read: its DOS path and its place are those of its parents
// and its own name and rank, put together only where it holds matches.
struct Pending {
    std::shared_ptr<Parent> parent;  // nullptr for the start
    std::string name;
    std::uint32_t rank = 0;
    const MountNode* mounts = nullptr;
};

// The matches of one directory, with that directory's place in the order of one
// depth-first walk: its rank among its siblings at every depth from the start down.
struct Batch {
    std::vector<std::uint32_t> place;
    std::vector<KeptMatchedFile> files;
};

// Each thread walks depth first from a stack of its own and gives the oldest half of
// it (the directories nearest the start, with the most below them) to the shared
// stack when another thread is idle or may still be started; a thread whose own stack
// is empty takes from the shared one. Each child is opened from its parent's
// descriptor, and a parent is closed as soon as its last child is open. The matches of
// each directory are kept with the directory's place, and sorted by it at the end
// into the order of a single depth-first walk: a directory's files by name, then its
// subdirectories by name.
class SharedWalk {
public:
    SharedWalk(const WalkRequest& request, const VolumeBoundary& boundary)
        : pattern_(request.namePattern),
          boundary_(boundary),
          reading_(request.reading),
          patience_(request.descriptorPatience),
          bound_(descriptorBound()) {
        // Each thread has at most two descriptors open besides the parents' (the
        // directory it reads, or two steps of opening a parent again). Under a low
        // limit fewer threads leave more of the bound to the parents.
        constexpr std::size_t perThread = 2;
        threadLimit_ = std::clamp<std::size_t>(usableProcessors(), 1, maxThreads);
        threadLimit_ = std::clamp<std::size_t>(std::min(threadLimit_, bound_ / (4 * perThread)), 1, maxThreads);
        holdLimit_ = bound_ > perThread * threadLimit_ ? bound_ - perThread * threadLimit_ : 0;
    }

    // The matches in the order of one walk; nothing when the walk gave up waiting for
    // a descriptor. Memory running out in any of the walk's threads ends the walk, and
    // the first such failure is thrown here, in the caller's thread, once every helper
    // has ended.
    std::optional<std::vector<KeptMatchedFile>> run(OpenDirectory start, std::string dosPrefix) {
        dosPrefix_ = std::move(dosPrefix);
        walkStart_ = std::chrono::steady_clock::now();
        growDescriptorTable(start.fd());
        // Room for every thread now, so that starting one never has to grow a list.
        workers_.reserve(threadLimit_);
        threads_.reserve(threadLimit_);
        Worker& first = *workers_.emplace_back(std::make_unique<Worker>(reading_));
        busy_ = 1;
        readDirectory(std::move(start), Pending{nullptr, {}, 0, boundary_.start()}, first);
        work(first, true);
        for (std::thread& thread : threads_) thread.join();
        if (failure_) std::rethrow_exception(failure_);
        if (abandoned_) return std::nullopt;
        std::vector<Batch> batches;
        for (const auto& worker : workers_) {
            std::move(worker->batches.begin(), worker->batches.end(), std::back_inserter(batches));
        }
        std::sort(batches.begin(), batches.end(), [](const Batch& a, const Batch& b) { return a.place < b.place; });
        std::vector<KeptMatchedFile> found;
        for (Batch& batch : batches) std::move(batch.files.begin(), batch.files.end(), std::back_inserter(found));
        return found;
    }

private:
    static constexpr std::size_t maxThreads = 8;

    struct Worker {
        explicit Worker(WalkReading reading) : reader(reading) {}
        DirectoryReader reader;  // one read buffer for each thread
        std::vector<Batch> batches;
        std::mutex mutex;            // guards own; others take it only to let a parent go
        std::vector<Pending> own;    // last in, first out
    };

    // The kernel grows a descriptor table by copying it, and waits for the other
    // threads to let go of the old one; done now, while the process has one thread,
    // it costs next to nothing.
    void growDescriptorTable(int startFd) const {
        const ScopedFd highest(::fcntl(startFd, F_DUPFD_CLOEXEC, startFd + static_cast<int>(bound_)));
    }

    // Walks the thread's own stack while it has work (busy), then takes from the
    // shared stack until no thread has any left.
    void work(Worker& worker, bool busy) {
        for (;;) {
            if (busy) {
                for (;;) {
                    Pending next;
                    {
                        std::lock_guard lock(worker.mutex);
                        if (worker.own.empty()) break;
                        next = std::move(worker.own.back());
                        worker.own.pop_back();
                    }
                    guarded([&] {
                        share(worker);
                        visit(std::move(next), worker);
                    });
                }
                std::lock_guard lock(queueMutex_);
                if (--busy_ == 0 && shared_.empty()) queueReady_.notify_all();
            }
            Pending next;
            if (!takeShared(next)) return;  // the walk is done
            guarded([&] { visit(std::move(next), worker); });
            busy = true;
        }
    }

    // Runs one step of a thread's work. A step that throws (memory has run out) ends
    // the walk: the first such exception is kept for run(), and what waits on the
    // stacks is only let go from then on.
    template <typename Step>
    void guarded(const Step& step) noexcept {
        try {
            step();
        } catch (...) {
            const std::lock_guard lock(failureMutex_);
            if (!failure_) failure_ = std::current_exception();
            abandoned_ = true;
        }
    }

    void visit(Pending directory, Worker& worker) {
        if (abandoned_) {  // what is left is only let go
            childOpened(*directory.parent);
            return;
        }
        OpenDirectory opened(openChild(*directory.parent, directory.name));
        childOpened(*directory.parent);
        if (opened.valid()) readDirectory(std::move(opened), std::move(directory), worker);
    }

    // Reads the directory just opened, keeps its matches and puts its subdirectories
    // on the thread's own stack.
    void readDirectory(OpenDirectory opened, Pending directory, Worker& worker) {
        const bool isStart = directory.parent == nullptr;
        worker.reader.read(opened, pattern_, true);
        if (!worker.reader.files().empty()) {
            Batch batch;
            const std::string dosPath = describe(directory, batch.place);
            addMatches(opened.fd(), worker.reader, dosPath, batch.files);
            if (!batch.files.empty()) worker.batches.push_back(std::move(batch));
        }
        std::vector<Pending> children;
        for (const std::string_view name : worker.reader.directories()) {
            const MountNode* below = MountPointTree::step(directory.mounts, name);
            if (VolumeBoundary::isMountPoint(below)) continue;
            children.push_back(Pending{nullptr, std::string(name), static_cast<std::uint32_t>(children.size()), below});
        }
        if (children.empty()) {
            closeOwn(opened);
            return;
        }
        auto self = std::make_shared<Parent>();
        self->waiting = children.size();
        if (isStart) {
            self->directory = std::move(opened);
            self->mayLetGo = false;
        } else {
            self->up = std::move(directory.parent);
            self->name = std::move(directory.name);
            self->rank = directory.rank;
            // At the bound, a parent met earlier is let go for this one: its
            // subdirectories wait longest (the stacks are last in, first out).
            if (tryHold() || (letOneParentGo() && tryHold())) {
                self->directory = std::move(opened);
            } else {
                closeOwn(opened);
            }
        }
        for (Pending& child : children) child.parent = self;
        std::lock_guard lock(worker.mutex);
        std::move(children.rbegin(), children.rend(), std::back_inserter(worker.own));  // the first by name on top
    }

    // The DOS path of a directory (ending in "\") and its place, from its parents.
    std::string describe(const Pending& directory, std::vector<std::uint32_t>& place) const {
        std::vector<const Parent*> above;
        for (const Parent* parent = directory.parent.get(); parent != nullptr && parent->up; parent = parent->up.get()) {
            above.push_back(parent);
        }
        std::string dosPath = dosPrefix_;
        for (auto parent = above.rbegin(); parent != above.rend(); ++parent) {
            dosPath.append((*parent)->name).push_back('\\');
            place.push_back((*parent)->rank);
        }
        if (directory.parent) {
            dosPath.append(directory.name).push_back('\\');
            place.push_back(directory.rank);
        }
        return dosPath;
    }

    // Takes a directory from the shared stack, waiting while any thread is busy;
    // false when none is and the stack is empty. A thread that has just run out of
    // work looks again for a moment before it sleeps, so that the thread giving work
    // seldom has to wake one (a system call on its way down the tree).
    bool takeShared(Pending& next) {
        ++idle_;
        const auto lookUntil = std::chrono::steady_clock::now() + std::chrono::microseconds(50);
        std::unique_lock lock(queueMutex_);
        while (shared_.empty() && busy_ > 0) {
            if (std::chrono::steady_clock::now() < lookUntil) {
                lock.unlock();
                do {
                    std::this_thread::yield();
                } while (sharedCount_ == 0 && busy_ > 0 && std::chrono::steady_clock::now() < lookUntil);
                lock.lock();
                continue;
            }
            ++sleeping_;
            queueReady_.wait(lock);
            --sleeping_;
        }
        --idle_;
        if (shared_.empty()) return false;
        next = std::move(shared_.back());
        shared_.pop_back();
        sharedCount_ = shared_.size();
        ++busy_;
        // Each thread woken wakes the next while work is left, so that the thread
        // that gave it goes on at once.
        if (!shared_.empty() && sleeping_ > 0) queueReady_.notify_one();
        return true;
    }

    // Gives the oldest half of the thread's own stack to the shared stack when a
    // thread is idle, or starts the helpers when none is and the limit allows. Called as the
    // thread takes its next directory, so that what it leaves waits on its own stack
    // only while every other thread is busy.
    void share(Worker& worker) {
        const bool mayStart = idle_ == 0 && started_ < threadLimit_;
        if (idle_ == 0 && !mayStart) return;
        std::vector<Pending> given;
        bool startHelper = false;
        {
            std::lock_guard lock(worker.mutex);
            if (worker.own.empty()) return;
            // A small walk would only wait for the start of a thread: a helper is
            // started for a long stack, or once the walk has run for a while.
            constexpr std::size_t longStack = 32;
            constexpr auto helperDelay = std::chrono::milliseconds(1);
            startHelper = mayStart && (worker.own.size() >= longStack ||
                                       std::chrono::steady_clock::now() - walkStart_ >= helperDelay);
            if (idle_ == 0 && !startHelper) return;
            const auto half = worker.own.begin() + static_cast<std::ptrdiff_t>((worker.own.size() + 1) / 2);
            given.assign(std::make_move_iterator(worker.own.begin()), std::make_move_iterator(half));
            worker.own.erase(worker.own.begin(), half);
        }
        bool wake = false;
        {
            std::lock_guard lock(queueMutex_);
            std::move(given.begin(), given.end(), std::back_inserter(shared_));
            sharedCount_ = shared_.size();
            wake = sleeping_ > 0;
        }
        if (wake) queueReady_.notify_one();
        if (!startHelper) return;
        // A walk that has come this far is no small one: the helpers are all started
        // now, one after another, rather than one for each directory taken, so that all
        // of them have work from early on.
        while (++started_ <= threadLimit_) {
            try {
                std::lock_guard lock(threadsMutex_);
                Worker& helper = *workers_.emplace_back(std::make_unique<Worker>(reading_));
                threads_.emplace_back([this, &helper] { work(helper, false); });
            } catch (const std::system_error&) {
                --started_;  // fewer helpers: the walk is only slower
                return;
            }
        }
    }

    // Opens the subdirectory name of parent, waiting for descriptors when the process
    // has none left. -1 where the walk does not go.
    int openChild(Parent& parent, const std::string& name) {
        const auto since = std::chrono::steady_clock::now();
        for (;;) {
            int fd = -1;
            int error = 0;
            bool tried = false;
            {
                const std::shared_lock lock(parent.mutex);
                if (parent.directory.valid()) {
                    fd = boundary_.open(parent.directory.fd(), name.c_str());
                    error = errno;
                    tried = true;
                }
            }
            if (!tried) {
                const std::lock_guard lock(parent.mutex);
                fd = parent.directory.valid() ? boundary_.open(parent.directory.fd(), name.c_str())
                                              : openAgainThenOpen(parent, name);
                error = errno;
            }
            if (fd >= 0) return fd;
            if (!outOfDescriptors(error) || !relieve(since)) return -1;
        }
    }

    // Opens parent again (it was let go; its mutex is held), then its subdirectory name.
    int openAgainThenOpen(Parent& parent, const std::string& name) {
        OpenDirectory again(openAgain(parent));
        if (!again.valid()) return -1;
        const int fd = boundary_.open(again.fd(), name.c_str());
        const int error = errno;
        if (parent.waiting > 1 && tryHold()) {
            parent.directory = std::move(again);  // for its other subdirectories
        } else {
            closeOwn(again);
        }
        errno = error;
        return fd;
    }

    // The directory of parent opened again, by its names from the nearest ancestor
    // that is open (the start at least, which is never let go). Ancestors that were
    // let go on the way are kept open again where the bound allows, for the other
    // subdirectories that wait below them.
    int openAgain(Parent& parent) {
        std::vector<Parent*> down{&parent};  // the directories to open, the last first
        int at = -1;
        for (Parent* above = parent.up.get(); at < 0; above = above->up.get()) {
            const std::shared_lock lock(above->mutex);
            if (!above->directory.valid()) {
                down.push_back(above);
                continue;
            }
            at = boundary_.open(above->directory.fd(), down.back()->name.c_str());
            if (at < 0) return -1;
        }
        for (;;) {
            Parent& reached = *down.back();
            down.pop_back();
            if (down.empty()) return at;  // parent itself: the caller keeps it or not
            // The next step is opened while this one is still this thread's alone: once
            // kept as the ancestor's, another thread may close it (letting the parent
            // go, or when its last child is open), and its number may serve another file.
            OpenDirectory step(at);
            const int next = boundary_.open(step.fd(), down.back()->name.c_str());
            const int error = errno;
            if (!keepAgain(reached, step)) closeOwn(step);
            if (next < 0) {
                errno = error;
                return -1;
            }
            at = next;
        }
    }

    // Keeps step, just opened for the ancestor reached that was let go, as its own.
    bool keepAgain(Parent& reached, OpenDirectory& step) {
        std::lock_guard lock(reached.mutex);
        if (reached.directory.valid() || reached.waiting == 0 || !tryHold()) return false;
        reached.directory = std::move(step);
        return true;
    }

    void childOpened(Parent& parent) {
        if (parent.waiting.fetch_sub(1) != 1) return;
        std::lock_guard lock(parent.mutex);
        if (parent.mayLetGo && parent.directory.valid()) {
            closeOwn(parent.directory);
            --held_;
        }
    }

    bool tryHold() {
        if (held_.fetch_add(1) < holdLimit_.load()) return true;
        --held_;
        return false;
    }

    void closeOwn(OpenDirectory& directory) {
        directory.close();
        if (waitingForClose_ > 0) closed_.notify_all();
    }

    // The process has no descriptor left: from now on the walk keeps fewer parents
    // open, and lets one of them go, or else waits for one of its own to close.
    // False, and the walk abandoned, after the walk's patience for the same open since
    // the waiting began: the lack is then not the walk's own, and waiting longer
    // would hang the command.
    // (Counted in time, not in attempts: another thread's close wakes the waiter at
    // once, and under load a busy walk wakes it thousands of times a second.)
    bool relieve(std::chrono::steady_clock::time_point since) {
        holdLimit_ = std::min(holdLimit_.load(), held_.load() / 2);
        if (letOneParentGo()) return true;
        if (abandoned_) return false;
        // With no other thread busy, none of the walk's descriptors will close: waiting
        // cannot help.
        if (busy_ <= 1 || std::chrono::steady_clock::now() - since >= patience_) {
            abandoned_ = true;
            return false;
        }
        std::unique_lock lock(closedMutex_);
        ++waitingForClose_;
        closed_.wait_for(lock, std::chrono::milliseconds(1));
        --waitingForClose_;
        return true;
    }

    // Closes the descriptor of a parent whose subdirectories wait on a stack, the
    // oldest first; false when none is open or free to be closed now.
    bool letOneParentGo() {
        const auto letGo = [this](const std::vector<Pending>& stack) {
            for (const Pending& pending : stack) {
                Parent& parent = *pending.parent;
                if (!parent.mayLetGo || !parent.mutex.try_lock()) continue;
                const bool open = parent.directory.valid();
                if (open) {
                    closeOwn(parent.directory);
                    --held_;
                }
                parent.mutex.unlock();
                if (open) return true;
            }
            return false;
        };
        {
            std::lock_guard lock(queueMutex_);
            if (letGo(shared_)) return true;
        }
        std::lock_guard lock(threadsMutex_);
        for (const auto& worker : workers_) {
            if (!worker->mutex.try_lock()) continue;
            const bool done = letGo(worker->own);
            worker->mutex.unlock();
            if (done) return true;
        }
        return false;
    }

    std::string_view pattern_;
    const VolumeBoundary& boundary_;
    const WalkReading reading_;
    const std::chrono::milliseconds patience_;
    std::atomic<bool> abandoned_{false};  // given up: for descriptors, or by failure_
    std::mutex failureMutex_;
    std::exception_ptr failure_;  // the first exception of any thread
    const std::size_t bound_;
    std::size_t threadLimit_ = 1;
    std::string dosPrefix_;  // the start's DOS path, ending in "\"
    std::chrono::steady_clock::time_point walkStart_;
    std::atomic<std::size_t> holdLimit_{0};
    std::atomic<std::size_t> held_{0};  // parents' descriptors kept open

    std::mutex queueMutex_;
    std::condition_variable queueReady_;
    std::vector<Pending> shared_;
    // Changed with queueMutex_ held; read without it by threads looking for work.
    std::atomic<std::size_t> busy_{0};     // threads with work of their own
    std::atomic<std::size_t> sharedCount_{0};
    std::atomic<std::size_t> idle_{0};     // threads looking for shared work
    std::size_t sleeping_ = 0;             // of them, those waiting to be woken
    std::atomic<std::size_t> started_{1};  // threads, this one included

    // Helpers are started by threads that share work; all are started before the
    // last thread stops being busy, and joined after.
    std::mutex threadsMutex_;
    std::vector<std::unique_ptr<Worker>> workers_;
    std::vector<std::thread> threads_;

    std::mutex closedMutex_;
    std::condition_variable closed_;
    std::atomic<int> waitingForClose_{0};
};

}  // namespace

WalkEnd walkDirectory(const WalkRequest& request, const MatchedFileVisitor& visit) {
    OpenDirectory start(::open(request.hostDirectory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!start.valid()) return outOfDescriptors(errno) ? WalkEnd::noDescriptor : WalkEnd::notOpened;
    std::string dosPrefix = request.dosDirectory;
    if (!dosPrefix.ends_with('\\')) dosPrefix += '\\';
    std::vector<KeptMatchedFile> found;
    if (request.subtree) {
        const VolumeBoundary boundary(start.fd(), request.reading);
        auto walked = SharedWalk(request, boundary).run(std::move(start), dosPrefix);
        if (!walked) return WalkEnd::noDescriptor;
        found = std::move(*walked);
    } else {
        DirectoryReader reader(request.reading);
        reader.read(start, request.namePattern, false);
        addMatches(start.fd(), reader, dosPrefix, found);
    }
    for (const KeptMatchedFile& file : found) visit(file.view());
    return WalkEnd::listed;
}

}  // namespace glypher::platform
