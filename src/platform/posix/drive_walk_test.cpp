#include "drive_walk.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <system_error>

#include <gtest/gtest.h>

#ifdef __linux__
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>
#endif

#include "allocation_limit_test_support.h"
#include "posix_test_support.h"

namespace glypher::platform {
namespace {

using testing::TempTree;

std::vector<std::string> walkOnce(const WalkRequest& request) {
    std::vector<std::string> lines;
    const WalkEnd end = walkDirectory(request, [&](const MatchedFile& file) {
        lines.push_back(std::string(file.dosPath) + (file.hidden ? " H" : "") + (file.readOnly ? " R" : ""));
    });
    if (end == WalkEnd::notOpened) lines.push_back("(not opened)");
    if (end == WalkEnd::noDescriptor) lines.push_back("(no descriptor)");
    return lines;
}

// The walk's lines, walked in every way this build can read directories and volumes
// (on Linux the kernel's lists and the portable way), which must all agree.
std::vector<std::string> walkLines(WalkRequest request) {
    std::vector<std::vector<std::string>> walks;
    for (const WalkReading reading : everyWalkReading) {
        request.reading = reading;
        walks.push_back(walkOnce(request));
        EXPECT_EQ(walks.back(), walks.front()) << "the portable way differs from the kernel's";
    }
    return walks.front();
}

TEST(DriveWalkTest, ListsFilesByNameThenWalksSubdirectoriesByName) {
    TempTree tree;
    tree.write("b.ctl", "");
    tree.write("B.ctl", "");
    tree.write("a.txt", "");
    tree.write("sub/z.ctl", "");
    tree.write("sub/deeper/y.ctl", "");
    tree.write("Sub/x.ctl", "");
    tree.write("sub/.dot.ctl", "");
    tree.write("dir.ctl/w.ctl", "");  // a directory named like a match is no match itself
    tree.write("ro/r.ctl", "");
    tree.makeReadOnly("ro/r.ctl");
    tree.symlink(tree.path("sub"), "linked");        // a link to a directory is not entered
    tree.symlink(tree.path("b.ctl"), "link.ctl");    // nor is a link to a file listed
    const std::vector<std::string> expected = {
        "X:\\B.ctl", "X:\\b.ctl", "X:\\Sub\\x.ctl", "X:\\dir.ctl\\w.ctl", "X:\\ro\\r.ctl R",
        "X:\\sub\\.dot.ctl H", "X:\\sub\\z.ctl", "X:\\sub\\deeper\\y.ctl",
    };
    EXPECT_EQ(walkLines({tree.root(), "X:\\", "*.CTL", true}), expected);
    EXPECT_EQ(walkLines({tree.root(), "X:\\", "*.CTL", false}), (std::vector<std::string>{"X:\\B.ctl", "X:\\b.ctl"}));
    EXPECT_EQ(walkLines({tree.path("sub"), "X:\\sub", "?.ctl", true}),
              (std::vector<std::string>{"X:\\sub\\z.ctl", "X:\\sub\\deeper\\y.ctl"}));
    EXPECT_EQ(walkLines({tree.path("missing"), "X:\\missing", "*", true}), std::vector<std::string>{"(not opened)"});
}

int openDescriptors() {
    int count = 0;
    for (int fd = 0; fd < 4096; ++fd) count += ::fcntl(fd, F_GETFD) != -1 ? 1 : 0;
    return count;
}

// Trees wide enough to be shared out among threads: one whose top holds many
// directories, and one whose few top directories hold many each, so that directories
// wait to be opened from parents that other threads have read.
TEST(DriveWalkTest, ATreeSharedOutAmongThreadsKeepsTheOrderOfOneWalk) {
    struct Shape {
        int top;
        int below;
    };
    for (const Shape shape : {Shape{150, 0}, Shape{4, 40}}) {
        TempTree tree;
        tree.write("top.ctl", "");
        std::vector<std::string> subtrees;
        for (int i = 0; i < shape.top; ++i) {
            const std::string name = "d" + std::to_string(1000 + i * 7 % shape.top);  // created out of order
            if (shape.below == 0) subtrees.push_back(name);
            for (int j = 0; j < shape.below; ++j) subtrees.push_back(name + "/s" + std::to_string(100 + (j * 3) % shape.below));
        }
        for (const std::string& name : subtrees) {
            tree.write(name + "/a/b/deep.ctl", "");
            tree.write(name + "/own.ctl", "");
            tree.write(name + "/z/last.ctl", "");
        }
        std::vector<std::string> expected = {"X:\\top.ctl"};
        std::sort(subtrees.begin(), subtrees.end());
        for (std::string name : subtrees) {
            std::replace(name.begin(), name.end(), '/', '\\');
            expected.push_back("X:\\" + name + "\\own.ctl");
            expected.push_back("X:\\" + name + "\\a\\b\\deep.ctl");
            expected.push_back("X:\\" + name + "\\z\\last.ctl");
        }
        const int openBefore = openDescriptors();
        EXPECT_EQ(walkLines({tree.root(), "X:\\", "*.ctl", true}), expected) << shape.top;
        EXPECT_EQ(openDescriptors(), openBefore) << "a descriptor was left open";
    }
}

// Memory running out at any allocation of a walk shared among threads, in the
// caller's thread or a helper's, ends the walk with std::bad_alloc in the caller's
// thread, no helper left running and no descriptor left open; before, a helper's
// failure aborted the process.
TEST(DriveWalkTest, MemoryRunningOutInAnyThreadComesBackToTheCaller) {
    TempTree tree;
    for (int i = 100; i < 148; ++i) tree.write(std::to_string(i) + "/sub/f.ctl", "");
    for (const WalkReading reading : everyWalkReading) {
        WalkRequest request{tree.root(), "X:\\", "*.ctl", true};
        request.reading = reading;
        const std::vector<std::string> whole = walkOnce(request);
        ASSERT_EQ(whole.size(), 48U);
        std::vector<std::string> lines;
        lines.reserve(whole.size());  // room taken before any limit
        const int openBefore = openDescriptors();
        const std::size_t refusedInHelpers = testing::attemptUnderAllocationLimits(
            [&] {
                lines.clear();
                walkDirectory(request, [&](const MatchedFile& file) { lines.emplace_back(file.dosPath); });
            },
            [&](std::size_t allowed, bool failed) {
                if (!failed) {
                    EXPECT_EQ(lines, whole) << allowed;
                }
                EXPECT_EQ(openDescriptors(), openBefore) << "a descriptor was left open, allowed " << allowed;
            });
        if (refusedInHelpers == 0) GTEST_SKIP() << "no helper thread was started: one processor for this process?";
    }
}

// Lowers the soft limit of open files while it stands; the limit before comes back at
// its end, also when an assertion ends a test early.
class SoftDescriptorLimit {
public:
    explicit SoftDescriptorLimit(rlim_t soft) {
        struct rlimit low{};
        set_ = ::getrlimit(RLIMIT_NOFILE, &before_) == 0;
        low = before_;
        low.rlim_cur = soft;
        set_ = set_ && ::setrlimit(RLIMIT_NOFILE, &low) == 0;
    }
    ~SoftDescriptorLimit() {
        if (set_) ::setrlimit(RLIMIT_NOFILE, &before_);
    }
    SoftDescriptorLimit(const SoftDescriptorLimit&) = delete;
    SoftDescriptorLimit& operator=(const SoftDescriptorLimit&) = delete;
    bool set() const { return set_; }

private:
    struct rlimit before_{};
    bool set_ = false;
};

// Down a long chain of single directories each is closed as soon as the next one is
// open.
TEST(DriveWalkTest, ALongChainOfDirectoriesNeedsFewDescriptors) {
    TempTree tree;
    std::string chain;
    for (int i = 0; i < 200; ++i) chain += "c/";
    tree.write(chain + "deep.ctl", "");
    const int openBefore = openDescriptors();
    ASSERT_LT(openBefore, 20);
    std::vector<std::string> lines;
    {
        const SoftDescriptorLimit low(64);
        ASSERT_TRUE(low.set());
        lines = walkLines({tree.root(), "X:\\", "*.ctl", true});
    }
    std::string expected = "X:\\" + chain + "deep.ctl";
    std::replace(expected.begin(), expected.end(), '/', '\\');
    EXPECT_EQ(lines, std::vector<std::string>{expected});
    EXPECT_EQ(openDescriptors(), openBefore);
}

// A chain of directories as deep as any user who may make directories on the drive
// can make one, made and removed one level at a time (a path from the top would be
// far too long for the system).
class DeepChain {
public:
    DeepChain(const std::string& root, int depth) : root_(root) {
        int at = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        for (int level = 0; level < depth && at >= 0; ++level) {
            const int next = ::mkdirat(at, "c", 0700) == 0 ? ::openat(at, "c", O_RDONLY | O_DIRECTORY | O_CLOEXEC) : -1;
            ::close(at);
            at = next;
            made_ = level + 1;
        }
        if (at >= 0) ::close(::openat(at, "deep.ctl", O_WRONLY | O_CREAT | O_CLOEXEC, 0600));
        if (at >= 0) ::close(at);
    }
    // Each pass lifts the second level to the top, under the other of two names, and
    // removes the emptied first one.
    ~DeepChain() {
        const int top = ::open(root_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        for (const char *first = "c", *lifted = "b";; std::swap(first, lifted)) {
            const int fd = ::openat(top, first, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            if (fd < 0) break;
            const bool more = ::renameat(fd, "c", top, lifted) == 0;
            if (!more) ::unlinkat(fd, "deep.ctl", 0);
            ::close(fd);
            ::unlinkat(top, first, AT_REMOVEDIR);
            if (!more) break;
        }
        ::close(top);
    }
    DeepChain(const DeepChain&) = delete;
    DeepChain& operator=(const DeepChain&) = delete;
    int made() const { return made_; }

private:
    std::string root_;
    int made_ = 0;
};

// A chain 100,000 directories deep is walked, and let go of, without a nested call
// for each level: the build with no optimisation and the sanitizers' build, whose
// stacks such a chain overflowed, run this test too. (One way of reading is enough:
// the chain is let go of the same way after either.)
TEST(DriveWalkTest, AChainOfAHundredThousandDirectoriesIsWalkedAndLetGo) {
    constexpr int depth = 100000;
    // In memory where the system has such a file system: on a disk, making and
    // removing the chain takes several times as long.
    std::error_code error;
    const bool inMemory = std::filesystem::is_directory("/dev/shm", error) && ::access("/dev/shm", W_OK) == 0;
    const TempTree tree(inMemory ? std::filesystem::path("/dev/shm") : std::filesystem::temp_directory_path());
    const DeepChain chain(tree.root(), depth);
    ASSERT_EQ(chain.made(), depth);
    std::string expected = "X:\\";
    for (int i = 0; i < depth; ++i) expected += "c\\";
    expected += "deep.ctl";
    EXPECT_EQ(walkOnce({tree.root(), "X:\\", "*.ctl", true}), std::vector<std::string>{expected});
}

// A comb 150 deep: each level holds a file, the next level "a" and a side directory
// "z". Walked first by name, each level's "a" leaves its "z" waiting, so the walk would
// need a descriptor for every level: under a low limit (also one that the process's
// other descriptors have nearly used up, so that opens fail for lack of descriptors)
// it must still list every directory, in the same order.
TEST(DriveWalkTest, ADeepTreeIsListedWholeUnderALowDescriptorLimit) {
    constexpr int depth = 150;
    TempTree tree;
    std::vector<std::string> expected;
    std::vector<std::string> sides;
    std::string level;
    for (int i = 0; i <= depth; ++i) {
        tree.write(level + "f.ctl", "");
        tree.write(level + "z/z.ctl", "");
        std::string dos = "X:\\" + level;
        std::replace(dos.begin(), dos.end(), '/', '\\');
        expected.push_back(dos + "f.ctl");
        sides.insert(sides.begin(), dos + "z\\z.ctl");
        level += "a/";
    }
    expected.insert(expected.end(), sides.begin(), sides.end());
    struct Case {
        rlim_t limit;
        int leftFree;  // descriptors below the limit that the process leaves free; 0: all
    };
    const int openBefore = openDescriptors();
    ASSERT_LT(openBefore, 20);
    for (const Case test : {Case{64, 0}, Case{16, 0}, Case{8, 0}, Case{64, 6}, Case{1024, 3}}) {
        std::vector<std::string> lines;
        {
            const SoftDescriptorLimit low(test.limit);
            ASSERT_TRUE(low.set());
            std::vector<int> taken;
            const int toTake = test.leftFree > 0 ? static_cast<int>(test.limit) - test.leftFree - openBefore : 0;
            for (int i = 0; i < toTake; ++i) taken.push_back(::dup(0));
            const bool tookThem = std::find(taken.begin(), taken.end(), -1) == taken.end();
            if (tookThem) lines = walkLines({tree.root(), "X:\\", "*.ctl", true});
            for (const int fd : taken) {
                if (fd >= 0) ::close(fd);
            }
            ASSERT_TRUE(tookThem);
        }
        EXPECT_EQ(lines, expected) << "limit " << test.limit << ", free " << test.leftFree;
        EXPECT_EQ(openDescriptors(), openBefore) << "limit " << test.limit;
    }
}

// With no descriptor to be had beyond the start's, and none of the walk's own to
// give back, the walk gives up at once (it waited 30 s before) and lists nothing:
// never a list with the directories it could not open left out, which could name the
// wrong file first. The same where not even the start can be opened.
TEST(DriveWalkTest, AWalkThatCanHaveNoDescriptorGivesUpAtOnceAndListsNothing) {
    TempTree tree;
    tree.write("top.ctl", "");
    tree.write("sub/inner.ctl", "");
    const WalkRequest request{tree.root(), "X:\\", "*.ctl", true};
    // Walked first with descriptors to spare. (That also lets the sanitizers' checks,
    // which need descriptors of their own the first time they meet a type, do their
    // work before none is left.)
    EXPECT_EQ(walkLines(request), (std::vector<std::string>{"X:\\top.ctl", "X:\\sub\\inner.ctl"}));
    const int openBefore = openDescriptors();
    ASSERT_LT(openBefore, 20);
    for (const int leftFree : {1, 0}) {
        std::vector<std::string> lines;
        {
            const SoftDescriptorLimit low(32);
            ASSERT_TRUE(low.set());
            std::vector<int> taken;  // every descriptor but those left free
            for (int fd = ::dup(0); fd >= 0; fd = ::dup(0)) taken.push_back(fd);
            for (int i = 0; i < leftFree; ++i) {
                ::close(taken.back());
                taken.pop_back();
            }
            lines = walkLines(request);
            for (const int fd : taken) ::close(fd);
        }
        EXPECT_EQ(lines, std::vector<std::string>{"(no descriptor)"}) << leftFree;
        EXPECT_EQ(openDescriptors(), openBefore) << leftFree;
    }
}

#ifdef __linux__
// Runs body in a child process with a mount namespace of its own, so that whatever it
// mounts vanishes with it, even when the test fails. Gives body's text, or a reason
// starting with "skip: " when this host does not let the tests mount.
std::string inPrivateMountNamespace(const std::function<std::string()>& body) {
    if (::geteuid() != 0) return "skip: mounting needs root";
    int pipeFds[2];
    if (::pipe(pipeFds) != 0) return "skip: no pipe";
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(pipeFds[0]);
        std::string text;
        if (::unshare(CLONE_NEWNS) != 0) {
            text = std::string("skip: no mount namespace of its own: ") + std::strerror(errno);
        } else if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
            text = std::string("skip: mounts cannot be made private: ") + std::strerror(errno);
        } else {
            text = body();
        }
        const ssize_t written = ::write(pipeFds[1], text.data(), text.size());
        ::_exit(written == static_cast<ssize_t>(text.size()) ? 0 : 1);
    }
    ::close(pipeFds[1]);
    std::string text;
    char buffer[4096];
    ssize_t count = 0;
    while ((count = ::read(pipeFds[0], buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<std::size_t>(count));
    ::close(pipeFds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return "the child failed";
    return text;
}

std::string mountFailure(const std::string& type, const std::string& where) {
    if (::mount("glypher-test", where.c_str(), type.c_str(), 0, type == "tmpfs" ? "size=1m" : nullptr) == 0) return "";
    return "skip: cannot mount " + type + ": " + std::strerror(errno);
}

std::string joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    return text;
}

// A drive is one volume: what is mounted below it, a pseudo file system or another
// disk, is passed over whether it is met at the top of the walk or deep in a subtree
// that a helper thread walks, and also where the kernel's list of mounts cannot be
// read (here hidden under an empty file system).
TEST(DriveWalkTest, StaysOnTheVolumeOfItsStart) {
    TempTree tree;
    tree.write("top.ctl", "");
    for (int i = 0; i < 100; ++i) tree.mkdir(std::string("d").append(std::to_string(100 + i)));
    tree.write("d150/beside.ctl", "");
    tree.mkdir("d150/inner");
    tree.mkdir("aaa");
    tree.mkdir("d160/proc");
    const std::string text = inPrivateMountNamespace([&] {
        for (const auto& [type, where] : {std::pair{"tmpfs", "aaa"}, {"tmpfs", "d150/inner"}, {"proc", "d160/proc"}}) {
            if (const std::string failure = mountFailure(type, tree.path(where)); !failure.empty()) return failure;
        }
        // Files on the mounts, made now that they are there.
        tree.write("aaa/gone.ctl", "");
        tree.write("aaa/sub/gone.ctl", "");
        tree.write("d150/inner/gone.ctl", "");
        // In the child, each way of reading gives its own lines for the parent to check.
        const auto eachWay = [&] {
            std::string lines;
            for (const WalkReading reading : everyWalkReading) {
                lines += joined(walkOnce({tree.root(), "X:\\", "*", true, reading}));
            }
            return lines;
        };
        std::string seen = eachWay();
        if (const std::string failure = mountFailure("tmpfs", "/proc"); !failure.empty()) return failure;
        return seen + "without the list of mounts:\n" + eachWay();
    });
    if (text.starts_with("skip: ")) GTEST_SKIP() << text.substr(6);
    std::string expected;
    for (std::size_t way = 0; way < std::size(everyWalkReading); ++way) expected += "X:\\top.ctl\nX:\\d150\\beside.ctl\n";
    EXPECT_EQ(text, expected + "without the list of mounts:\n" + expected);
}
#endif

}  // namespace
}  // namespace glypher::platform
