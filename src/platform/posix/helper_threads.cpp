#include "helper_threads.h"

#include <pthread.h>

#ifdef __GLIBC__
#include <malloc.h>
#endif

#include <atomic>
#include <memory>

namespace glypher::platform {

namespace {

#ifdef __linux__
// Linux puts a new thread (as a rule the first of several started one after another)
// in the queue of the processor of the thread that starts it, where it waits while
// that thread runs on: until that processor next balances its load, 1.6 to 3.3 ms on
// a virtual machine, while the others start in 0.05 to 0.2 ms. So a helper starts
// barred from that processor and is given it back once it runs: by itself where it
// runs only once it is barred, else by the starter. The starter bars it by its thread
// id, so the helper ends only once the starter is done with it.
std::thread startElsewhere(const cpu_set_t& allowed, int here, std::function<void()> body) {
    enum : unsigned { running = 1, barred = 2, starterDone = 4 };
    const auto steps = std::make_shared<std::atomic<unsigned>>(0);
    std::thread helper([steps, allowed, body = std::move(body)] {
        if ((steps->fetch_or(running) & barred) != 0) ::sched_setaffinity(0, sizeof allowed, &allowed);
        body();
        while ((steps->load() & starterDone) == 0) std::this_thread::yield();
    });
    cpu_set_t elsewhere = allowed;
    CPU_CLR(static_cast<std::size_t>(here), &elsewhere);
    ::pthread_setaffinity_np(helper.native_handle(), sizeof elsewhere, &elsewhere);
    if ((steps->fetch_or(barred) & running) != 0) {
        ::pthread_setaffinity_np(helper.native_handle(), sizeof allowed, &allowed);
    }
    steps->fetch_or(starterDone);
    return helper;
}
#endif

}  // namespace

// The walk's helpers live for a few milliseconds. glibc gives each thread a stack the
// size of the stack limit (8 MiB as a rule) and a heap of its own; setting those up,
// and unmapping at the end the stacks that do not fit its cache of them while the
// other threads still run, costs the walk more than its helpers ever use. They run a
// loop of small frames: 1 MiB stacks do, and so does the program's one heap, used
// through each thread's own cache. The walk's are the only threads the program starts.
void fitHelperThreads() {
#ifdef __GLIBC__
    constexpr std::size_t helperStack = 1024 * 1024;
    ::mallopt(M_ARENA_MAX, 1);
    pthread_attr_t attributes;
    if (::pthread_attr_init(&attributes) != 0) return;
    if (::pthread_attr_setstacksize(&attributes, helperStack) == 0) ::pthread_setattr_default_np(&attributes);
    ::pthread_attr_destroy(&attributes);
#endif
}

HelperThreads::HelperThreads() {
#ifdef __linux__
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (::sched_getaffinity(0, sizeof allowed, &allowed) == 0) allowed_ = allowed;
#endif
}

unsigned HelperThreads::processors() const {
#ifdef __linux__
    if (allowed_) return static_cast<unsigned>(CPU_COUNT(&*allowed_));
#endif
    return std::thread::hardware_concurrency();
}

std::thread HelperThreads::start(std::function<void()> body) const {
#ifdef __linux__
    const int here = ::sched_getcpu();
    const bool others = allowed_ && CPU_COUNT(&*allowed_) > 1 && here >= 0 && here < CPU_SETSIZE &&
                        CPU_ISSET(static_cast<std::size_t>(here), &*allowed_);
    if (others) return startElsewhere(*allowed_, here, std::move(body));
#endif
    return std::thread(std::move(body));
}

}  // namespace glypher::platform
