// The POSIX side of the ordered walk (ordered_walk.h schedules it): how one directory
// is opened and listed, and the one rule for descriptors.
//
// The parts: VolumeBoundary says where the drive's volume ends and opens one step
// down; WalkedPosixDirectory is a directory whose subdirectories wait, with its
// descriptor while it is held; Descriptors counts and lists the held ones;
// PosixLister, one for each thread, opens and reads a directory.
//
// The rule for descriptors: at most holdLimit directories are held open for their
// subdirectories (the start among them). A directory with subdirectories past that
// bound is read whole and closed, and each subdirectory is opened later from its
// nearest ancestor still held, or from the start opened again by its path (and found
// to be the same directory), one name at a time, with O_NOFOLLOW, never through a
// link. A held directory is closed once its last subdirectory is listed. Where an open
// finds no descriptor free, one held directory that no thread is using is let go and
// the bound lowered; where none can be let go the lister says noHandle, and the
// scheduler hands the work to the threads still busy (whose descriptors will be given
// back), or, where it is the last one busy but another was busy while it listed, lists
// the directory again (by now that thread has closed what it opened and uses no held
// directory), or else ends the walk. Nothing waits for a descriptor: no thread sleeps
// for one, and a directory is tried again only once for each time another thread of
// the walk has stopped being busy, so that a walk whose descriptors the rest of the
// process has taken ends at once.
//
// Invariants: a held descriptor is used only under its directory's shared lock, and
// closed only under its exclusive lock, so that no number is reused while another
// thread opens from it. Letting one go takes that lock by try-lock only, under the
// list's mutex; closing a directory takes its own lock first and the list's mutex
// second. So no thread ever waits for a lock that a thread waiting for its own holds.
#include "drive_walk.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <vector>

#include "directory_reader.h"
#include "helper_threads.h"
#include "mount_points.h"
#include "ordered_walk.h"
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

// How many descriptors the walk may have open at once: half the soft limit, so that
// the rest of the process keeps room, and no more than a walk ever needs.
std::size_t descriptorBound() {
    constexpr std::size_t most = 512;
    struct rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return most;
    return std::min<std::size_t>(most, static_cast<std::size_t>(limit.rlim_cur) / 2);
}

class Descriptors;

// A directory whose subdirectories wait to be listed: its descriptor while held, and
// its place among the mount points below the start.
struct WalkedPosixDirectory : WalkedDirectory {
    WalkedPosixDirectory(Descriptors& held, const MountNode* place) : descriptors(held), mounts(place) {}
    ~WalkedPosixDirectory() override;
    void subdirectoriesListed() override;

    Descriptors& descriptors;
    const MountNode* const mounts;
    std::shared_mutex mutex;   // shared while directory is used, alone while it is closed
    OpenDirectory directory;   // valid while held
    std::size_t slot = 0;      // its place in the list of held directories, while held
};

// The held directories: how many, how many may be, and which, so that one can be let
// go when the process has no descriptor left.
class Descriptors {
public:
    // Room for the most that may be held, taken now, so that holding one never
    // allocates (and never fails half way).
    explicit Descriptors(std::size_t limit) : limit_(limit) { list_.reserve(limit); }

    // Holds the directory open for its subdirectories where the bound allows; else
    // the caller closes it.
    bool hold(WalkedPosixDirectory& walked, OpenDirectory& opened) {
        if (held_.fetch_add(1) >= limit_.load()) {
            --held_;
            return false;
        }
        walked.directory = std::move(opened);
        std::lock_guard lock(mutex_);
        walked.slot = list_.size();
        list_.push_back(&walked);
        return true;
    }

    // Closes a held directory (its exclusive lock is held, or no one else has it).
    void close(WalkedPosixDirectory& walked) {
        if (!walked.directory.valid()) return;
        walked.directory.close();
        {
            std::lock_guard lock(mutex_);
            WalkedPosixDirectory* last = list_.back();
            list_[walked.slot] = last;
            last->slot = walked.slot;
            list_.pop_back();
        }
        --held_;
    }

    // The process has no descriptor left: lets go of one held directory that no
    // thread is using now, and holds fewer from now on. False when there is none.
    bool letOneGo() {
        limit_ = std::min(limit_.load(), held_.load() / 2);
        std::unique_lock lock(mutex_);
        for (WalkedPosixDirectory* walked : list_) {
            if (!walked->mutex.try_lock()) continue;
            lock.unlock();  // close() takes it again
            close(*walked);
            walked->mutex.unlock();
            return true;
        }
        return false;
    }

private:
    std::atomic<std::size_t> limit_;
    std::atomic<std::size_t> held_{0};
    std::mutex mutex_;
    std::vector<WalkedPosixDirectory*> list_;
};

// Taken alone, so that no thread letting a directory go still uses this one.
WalkedPosixDirectory::~WalkedPosixDirectory() {
    const std::lock_guard lock(mutex);
    descriptors.close(*this);
}

void WalkedPosixDirectory::subdirectoriesListed() {
    const std::lock_guard lock(mutex);
    descriptors.close(*this);
}

// What all threads of one walk share.
struct PosixWalk {
    const WalkRequest& request;
    const VolumeBoundary& boundary;
    Descriptors& descriptors;
    OpenDirectory start;       // until the first listing takes it
    struct stat startStatus{};  // to know the start again when it is opened by its path
};

class PosixLister : public DirectoryLister {
public:
    explicit PosixLister(PosixWalk& walk) : walk_(walk), reader_(walk.request.reading) {}

    Listed list(WalkedDirectory* parent, std::string_view name, DirectoryListing& listing) override {
        listing.files.clear();
        listing.subdirectories.clear();
        listing.self.reset();
        OpenDirectory opened;
        const MountNode* mounts = walk_.boundary.start();
        if (parent == nullptr) {
            opened = std::move(walk_.start);
        } else {
            auto& above = static_cast<WalkedPosixDirectory&>(*parent);
            mounts = MountPointTree::step(above.mounts, name);
            name_.assign(name);
            for (;;) {
                opened = OpenDirectory(openBelow(above));
                if (opened.valid()) break;
                if (!outOfDescriptors(error_)) return Listed::passedOver;
                if (!walk_.descriptors.letOneGo()) return Listed::noHandle;
            }
        }
        reader_.read(opened, walk_.request.namePattern, true);
        for (const std::string_view file : reader_.files()) {
            struct stat status{};
            if (::fstatat(opened.fd(), file.data(), &status, AT_SYMLINK_NOFOLLOW) != 0) continue;  // gone meanwhile
            listing.files.push_back({file, file.starts_with('.'), modeIsReadOnly(status.st_mode)});
        }
        for (const std::string_view directory : reader_.directories()) {
            if (!VolumeBoundary::isMountPoint(MountPointTree::step(mounts, directory))) {
                listing.subdirectories.push_back(directory);
            }
        }
        if (!listing.subdirectories.empty()) {
            auto self = std::make_shared<WalkedPosixDirectory>(walk_.descriptors, mounts);
            walk_.descriptors.hold(*self, opened);  // else closed below, and opened again by path
            listing.self = std::move(self);
        }
        return Listed::listed;
    }

private:
    // Opens name_ below the directory above: from its descriptor where it is held,
    // else one name at a time from its nearest ancestor held, or from the start opened
    // again. -1 with error_ set where it cannot be opened.
    int openBelow(WalkedPosixDirectory& above) {
        {
            const std::shared_lock lock(above.mutex);
            if (above.directory.valid()) return opened(walk_.boundary.open(above.directory.fd(), name_.c_str()));
        }
        path_.assign(1, &name_);  // the names still to open, the last first
        ScopedFd at;
        for (WalkedPosixDirectory* directory = &above;;) {
            {
                const std::shared_lock lock(directory->mutex);
                if (directory->directory.valid()) {
                    at = ScopedFd(opened(walk_.boundary.open(directory->directory.fd(), path_.back()->c_str())));
                    if (!at.valid()) return -1;
                    path_.pop_back();
                    break;
                }
            }
            if (!directory->up) {  // the start, let go
                at = ScopedFd(opened(openStartAgain()));
                if (!at.valid()) return -1;
                break;
            }
            path_.push_back(&directory->name);
            directory = static_cast<WalkedPosixDirectory*>(directory->up.get());
        }
        while (!path_.empty()) {
            ScopedFd next(opened(walk_.boundary.open(at.get(), path_.back()->c_str())));
            if (!next.valid()) return -1;
            at = std::move(next);
            path_.pop_back();
        }
        return at.release();
    }

    // Keeps the errno of an open that failed before any close can change it.
    int opened(int fd) {
        if (fd < 0) error_ = errno;
        return fd;
    }

    // The start by its path, where it is still the directory the walk began in.
    int openStartAgain() const {
        ScopedFd fd(::open(walk_.request.hostDirectory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        struct stat status{};
        if (!fd.valid()) return -1;
        if (::fstat(fd.get(), &status) != 0 || status.st_dev != walk_.startStatus.st_dev ||
            status.st_ino != walk_.startStatus.st_ino) {
            errno = ENOENT;
            return -1;
        }
        return fd.release();
    }

    PosixWalk& walk_;
    DirectoryReader reader_;  // one read buffer for each thread
    std::string name_;
    std::vector<const std::string*> path_;
    int error_ = 0;  // of the last open that failed
};

// The kernel grows a descriptor table by copying it, and waits for the other threads
// to let go of the old one; done now, while the process has one thread, it costs next
// to nothing.
void growDescriptorTable(int startFd, std::size_t bound) {
    const ScopedFd highest(::fcntl(startFd, F_DUPFD_CLOEXEC, startFd + static_cast<int>(bound)));
}

// The matching files of the start alone, by name.
void listStartOnly(OpenDirectory& start, const WalkRequest& request, const std::string& dosPrefix,
                   std::vector<KeptMatchedFile>& found) {
    DirectoryReader reader(request.reading);
    reader.read(start, request.namePattern, false);
    for (const std::string_view name : reader.files()) {
        struct stat status{};
        if (::fstatat(start.fd(), name.data(), &status, AT_SYMLINK_NOFOLLOW) != 0) continue;  // gone meanwhile
        found.push_back(KeptMatchedFile{dosPrefix + std::string(name), name.starts_with('.'), modeIsReadOnly(status.st_mode)});
    }
}

}  // namespace

WalkEnd walkDirectory(const WalkRequest& request, const MatchedFileVisitor& visit) {
    OpenDirectory start(::open(request.hostDirectory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!start.valid()) return outOfDescriptors(errno) ? WalkEnd::noDescriptor : WalkEnd::notOpened;
    std::string dosPrefix = request.dosDirectory;
    if (!dosPrefix.ends_with('\\')) dosPrefix += '\\';
    std::vector<KeptMatchedFile> found;
    if (request.subtree) {
        // Each thread has at most two descriptors open besides the held ones (two
        // steps of a path). Under a low limit fewer threads leave more to hold.
        const std::size_t bound = descriptorBound();
        constexpr std::size_t perThread = 2;
        const HelperThreads helpers;
        const unsigned threads = static_cast<unsigned>(
            std::clamp<std::size_t>(std::min<std::size_t>(helpers.processors(), bound / (4 * perThread)), 1, 8));
        const std::size_t holdLimit = bound > perThread * threads ? bound - perThread * threads : 0;
        growDescriptorTable(start.fd(), bound);
        fitHelperThreads();
        const VolumeBoundary boundary(start.fd(), request.reading);
        Descriptors descriptors(holdLimit);
        PosixWalk walk{request, boundary, descriptors, std::move(start)};
        if (::fstat(walk.start.fd(), &walk.startStatus) != 0) return WalkEnd::notOpened;
        auto walked = walkInOrder({dosPrefix, threads, [&walk] { return std::make_unique<PosixLister>(walk); },
                                   [&helpers](std::function<void()> body) {
                                       return helpers.start(std::move(body));
                                   }});
        if (!walked) return WalkEnd::noDescriptor;
        found = std::move(*walked);
    } else {
        listStartOnly(start, request, dosPrefix, found);
    }
    for (const KeptMatchedFile& file : found) visit(file.view());
    return WalkEnd::listed;
}

}  // namespace glypher::platform
