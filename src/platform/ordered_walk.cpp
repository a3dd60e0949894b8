// The scheduler of the ordered walk.
//
// Each thread walks depth first from a stack of its own and gives the oldest half of
// it (the directories nearest the start, with the most below them) to the shared
// stack when another thread is idle or may still be started; a thread whose own stack
// is empty takes from the shared one. The matches of each directory are kept with the
// directory's place (its rank among its siblings at every depth from the start down)
// and sorted by it at the end into the order of a single depth-first walk.
//
// Locks: a worker's mutex guards its own stack; queueMutex_ the shared stack and the
// count of sleepers (queueReady_ wakes the threads looking for work, walkDone_ the
// caller's thread at the end); threadsMutex_ the list of workers; failureMutex_ the first
// failure. No two are ever held at once. busy_, stoodDown_, idle_ and sharedCount_
// change under queueMutex_ and are read without it by threads looking for work (and
// stoodDown_ by a thread before each listing).
#include "ordered_walk.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <iterator>
#include <mutex>
#include <system_error>
#include <thread>

namespace glypher::platform {

WalkedDirectory::~WalkedDirectory() {
    std::shared_ptr<WalkedDirectory> above = std::move(up);
    while (above && above.use_count() == 1) above = std::move(above->up);
}

namespace {

// A directory waiting to be listed.
struct Pending {
    std::shared_ptr<WalkedDirectory> parent;  // nullptr for the start
    std::string name;
    std::uint32_t rank = 0;
};

// The matches of one directory, with the directory's place.
struct Batch {
    std::vector<std::uint32_t> place;
    std::vector<KeptMatchedFile> files;
};

class Scheduler {
public:
    explicit Scheduler(const OrderedWalkRequest& request)
        : request_(request), threadLimit_(std::clamp(request.threads, 1U, maxThreads)) {}

    std::optional<std::vector<KeptMatchedFile>> run() {
        walkStart_ = std::chrono::steady_clock::now();
        // Room for every thread now, so that starting one never has to grow a list.
        workers_.reserve(threadLimit_);
        threads_.reserve(threadLimit_);
        Worker& first = *workers_.emplace_back(std::make_unique<Worker>(request_.newLister()));
        first.own.push_back(Pending{});
        busy_ = 1;
        work(first, true);
        {
            // This thread may have stopped for want of a handle while others work on:
            // only once none is busy is no other thread started.
            std::unique_lock lock(queueMutex_);
            walkDone_.wait(lock, [this] { return busy_ == 0 && shared_.empty(); });
        }
        for (std::thread& thread : threads_) thread.join();
        if (failure_) std::rethrow_exception(failure_);
        if (noHandle_) return std::nullopt;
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
    static constexpr unsigned maxThreads = 8;

    struct Worker {
        explicit Worker(std::unique_ptr<DirectoryLister> given) : lister(std::move(given)) {}
        std::unique_ptr<DirectoryLister> lister;
        DirectoryListing listing;
        std::vector<Batch> batches;
        std::mutex mutex;          // guards own
        std::vector<Pending> own;  // last in, first out
    };

    // Walks the thread's own stack while it has work (busy), then takes from the
    // shared stack until no thread has any left, or until the thread has stopped for
    // want of a handle.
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
                    bool stopped = false;
                    guarded([&] {
                        share(worker);
                        stopped = !visit(next, worker);
                    });
                    if (stopped) return;
                }
                std::lock_guard lock(queueMutex_);
                ++stoodDown_;
                if (--busy_ == 0 && shared_.empty()) {
                    queueReady_.notify_all();
                    walkDone_.notify_all();
                }
            }
            Pending next;
            if (!takeShared(next)) return;  // the walk is done
            bool stopped = false;
            guarded([&] { stopped = !visit(next, worker); });
            if (stopped) return;
            busy = true;
        }
    }

    // Runs one step of a thread's work. A step that throws (memory has run out) ends
    // the walk: the first exception is kept for run(), and what waits on the stacks
    // is only let go from then on.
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

    // Lists one directory; false when the thread has stopped for want of a handle.
    bool visit(Pending& directory, Worker& worker) {
        for (bool again = !abandoned_; again;) {
            again = false;
            const std::size_t stoodDownBefore = stoodDown_;
            switch (worker.lister->list(directory.parent.get(), directory.name, worker.listing)) {
                case DirectoryLister::Listed::listed:
                    keep(directory, worker);
                    break;
                case DirectoryLister::Listed::passedOver:
                    break;
                case DirectoryLister::Listed::noHandle:
                    switch (handOver(directory, worker, stoodDownBefore)) {
                        case NoHandle::handedOver:
                            return false;
                        case NoHandle::tryAgain:
                            again = !abandoned_;
                            break;
                        case NoHandle::walkEnded:
                            break;
                    }
                    break;
            }
        }
        if (directory.parent && directory.parent->unlisted.fetch_sub(1) == 1) directory.parent->subdirectoriesListed();
        return true;
    }

    enum class NoHandle { handedOver, tryAgain, walkEnded };

    // No handle for the directory, as the lister found when stoodDownBefore threads had
    // stopped being busy. While another thread is busy, its handles will be given
    // back, so the directory and the rest of this thread's stack go to the shared stack
    // and this thread stops (handedOver). Alone now, but with another thread busy at
    // some time since the listing began, the handles that thread may have had in use
    // then are given back now (a thread stops being busy only once it has closed what
    // it opened, and uses none of what the walk holds), so the directory is listed
    // again (tryAgain): as often as other threads stop being busy, never more. Alone
    // all along, no handle of the walk's own was in use elsewhere: it ends the walk
    // with nothing.
    NoHandle handOver(Pending& directory, Worker& worker, std::size_t stoodDownBefore) {
        std::vector<Pending> left;
        {
            std::lock_guard lock(worker.mutex);
            left.swap(worker.own);
        }
        {
            std::lock_guard lock(queueMutex_);
            if (busy_ > 1) {
                shared_.push_back(std::move(directory));
                std::move(left.rbegin(), left.rend(), std::back_inserter(shared_));
                sharedCount_ = shared_.size();
                --busy_;
                ++stoodDown_;
                queueReady_.notify_all();
                return NoHandle::handedOver;
            }
            if (stoodDown_ == stoodDownBefore) {
                noHandle_ = true;
                abandoned_ = true;
                std::move(left.begin(), left.end(), std::back_inserter(shared_));  // only let go from now on
                sharedCount_ = shared_.size();
                queueReady_.notify_all();
                return NoHandle::walkEnded;
            }
        }
        std::lock_guard lock(worker.mutex);
        worker.own.swap(left);
        return NoHandle::tryAgain;
    }

    // Keeps the matches of the directory just listed and puts its subdirectories on the
    // thread's own stack, the first by name on top.
    void keep(const Pending& directory, Worker& worker) {
        DirectoryListing& listing = worker.listing;
        if (!listing.files.empty()) {
            Batch batch;
            const std::string dosPath = describe(directory, batch.place);
            batch.files.reserve(listing.files.size());
            for (const DirectoryListing::File& file : listing.files) {
                batch.files.push_back(KeptMatchedFile{dosPath + std::string(file.name), file.hidden, file.readOnly});
            }
            worker.batches.push_back(std::move(batch));
        }
        if (listing.subdirectories.empty()) return;
        std::shared_ptr<WalkedDirectory> self = std::move(listing.self);
        self->unlisted = listing.subdirectories.size();
        if (directory.parent) {
            self->up = directory.parent;
            self->name = directory.name;
            self->rank = directory.rank;
        }
        std::vector<Pending> children;
        children.reserve(listing.subdirectories.size());
        for (std::size_t i = listing.subdirectories.size(); i-- > 0;) {
            children.push_back(Pending{self, std::string(listing.subdirectories[i]), static_cast<std::uint32_t>(i)});
        }
        std::lock_guard lock(worker.mutex);
        std::move(children.begin(), children.end(), std::back_inserter(worker.own));
    }

    // The DOS path of a directory (ending in "\") and its place, from its parents.
    std::string describe(const Pending& directory, std::vector<std::uint32_t>& place) const {
        std::vector<const WalkedDirectory*> above;
        for (const WalkedDirectory* parent = directory.parent.get(); parent != nullptr && parent->up;
             parent = parent->up.get()) {
            above.push_back(parent);
        }
        std::string dosPath = request_.dosPrefix;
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
    // thread is idle, or starts the helpers when none is and the limit allows. Called
    // as the thread takes its next directory, so that what it leaves waits on its own
    // stack only while every other thread is busy.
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
        // now, one after another, so that all of them have work from early on.
        while (++started_ <= threadLimit_) {
            try {
                std::lock_guard lock(threadsMutex_);
                Worker& helper = *workers_.emplace_back(std::make_unique<Worker>(request_.newLister()));
                std::function<void()> body = [this, &helper] { work(helper, false); };
                threads_.push_back(request_.startHelper ? request_.startHelper(std::move(body))
                                                        : std::thread(std::move(body)));
            } catch (const std::system_error&) {
                --started_;  // fewer helpers: the walk is only slower
                return;
            }
        }
    }

    const OrderedWalkRequest& request_;
    const unsigned threadLimit_;
    std::chrono::steady_clock::time_point walkStart_;
    std::atomic<bool> abandoned_{false};  // given up: for want of a handle, or by failure_
    bool noHandle_ = false;               // under queueMutex_, read once every thread has ended
    std::mutex failureMutex_;
    std::exception_ptr failure_;  // the first exception of any thread

    std::mutex queueMutex_;
    std::condition_variable queueReady_;
    std::condition_variable walkDone_;  // no thread busy, nothing shared: for run()
    std::vector<Pending> shared_;
    std::atomic<std::size_t> busy_{0};     // threads with work of their own
    // How many times a thread has stopped being busy, for a thread that found no
    // handle to know whether another may have had one in use since.
    std::atomic<std::size_t> stoodDown_{0};
    std::atomic<std::size_t> sharedCount_{0};
    std::atomic<std::size_t> idle_{0};     // threads looking for shared work
    std::size_t sleeping_ = 0;             // of them, those waiting to be woken
    std::atomic<unsigned> started_{1};     // threads, this one included

    // Helpers are started by threads that share work; all are started before the
    // last thread stops being busy, and joined after.
    std::mutex threadsMutex_;
    std::vector<std::unique_ptr<Worker>> workers_;
    std::vector<std::thread> threads_;
};

}  // namespace

std::optional<std::vector<KeptMatchedFile>> walkInOrder(const OrderedWalkRequest& request) {
    return Scheduler(request).run();
}

}  // namespace glypher::platform
