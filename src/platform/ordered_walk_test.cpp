#include "ordered_walk.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace glypher::platform {
namespace {

// A walk's handles, fewer than its threads: each listing holds one while it reads.
class HandlePool {
public:
    explicit HandlePool(int count) : free_(count) {}
    bool take() {
        const std::lock_guard lock(mutex_);
        if (free_ == 0) return false;
        --free_;
        return true;
    }
    void giveBack() {
        const std::lock_guard lock(mutex_);
        ++free_;
    }

private:
    std::mutex mutex_;
    int free_;
};

// One step after another between two threads, each waited for.
class Steps {
public:
    void reach(int step) {
        {
            const std::lock_guard lock(mutex_);
            reached_ = std::max(reached_, step);
        }
        changed_.notify_all();
    }
    void waitFor(int step) {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return reached_ >= step; });
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    int reached_ = 0;
};

// The start holds the subdirectories d00 to d39, each one file "f". The first
// listing of d00 (by the first thread, whose stack it tops) finds no handle while the
// helper reads d39, the last of those shared out to it, and says so only once the
// helper has read it and been given a moment to stop being busy.
class ChoreographedLister : public DirectoryLister {
public:
    ChoreographedLister(HandlePool& handles, Steps& steps, std::atomic<bool>& firstD00) : handles_(handles), steps_(steps), firstD00_(firstD00) {}

    Listed list(WalkedDirectory* parent, std::string_view name, DirectoryListing& listing) override {
        listing.files.clear();
        listing.subdirectories.clear();
        listing.self.reset();
        if (name == "d00" && firstD00_.exchange(false)) {
            steps_.waitFor(1);  // the helper has the only handle, reading d39
            const bool took = handles_.take();
            steps_.reach(2);
            EXPECT_FALSE(took);
            if (took) handles_.giveBack();
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            return Listed::noHandle;
        }
        if (!handles_.take()) return Listed::noHandle;
        if (name == "d39") {
            steps_.reach(1);
            steps_.waitFor(2);
        }
        handles_.giveBack();
        if (parent == nullptr) {
            for (int i = 0; i < 40; ++i) names_.push_back((i < 10 ? "d0" : "d") + std::to_string(i));
            listing.subdirectories.assign(names_.begin(), names_.end());
            listing.self = std::make_shared<WalkedDirectory>();
        } else {
            listing.files.push_back({"f"});
        }
        return Listed::listed;
    }

private:
    HandlePool& handles_;
    Steps& steps_;
    std::atomic<bool>& firstD00_;  // only the first thread lists d00 the first time
    std::vector<std::string> names_;
};

// A thread that finds no handle while another thread of the walk has the last one in
// use, and is alone by the time it says so, lists the directory again, now that that
// handle is given back; it ended the walk with nothing before.
TEST(OrderedWalkTest, NoHandleMetWhileAnotherThreadHadOneIsTriedAgainOnceThatThreadIsDone) {
    HandlePool handles(1);
    Steps steps;
    std::atomic<bool> firstD00{true};
    const auto walked = walkInOrder({"X:\\", 2, [&] { return std::make_unique<ChoreographedLister>(handles, steps, firstD00); }});
    ASSERT_TRUE(walked.has_value()) << "the walk gave up for want of a handle";
    std::vector<std::string> paths;
    for (const KeptMatchedFile& file : *walked) paths.push_back(file.dosPath);
    std::vector<std::string> expected;
    for (int i = 0; i < 40; ++i) expected.push_back(std::string(i < 10 ? "X:\\d0" : "X:\\d") + std::to_string(i) + "\\f");
    EXPECT_EQ(paths, expected);
}

// With no handle to be had and no other thread of the walk holding one, the walk
// gives up at once with nothing.
TEST(OrderedWalkTest, NoHandleWithNoOtherThreadBusyEndsTheWalkWithNothing) {
    HandlePool handles(0);
    Steps steps;
    std::atomic<bool> firstD00{false};
    const auto walked = walkInOrder({"X:\\", 2, [&] { return std::make_unique<ChoreographedLister>(handles, steps, firstD00); }});
    EXPECT_FALSE(walked.has_value());
}

}  // namespace
}  // namespace glypher::platform
