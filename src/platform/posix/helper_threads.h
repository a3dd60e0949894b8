// The drive walk's helper threads on this system: what they are given, how many are
// worth starting, and where each starts.
#pragma once

#include <functional>
#include <optional>
#include <thread>

#ifdef __linux__
#include <sched.h>
#endif

namespace glypher::platform {

// Sets up the threads that the process starts from now on for the walk's helpers:
// called while the process has one thread, before the first helper starts.
void fitHelperThreads();

// The processors this thread may run on, as they were when it was made.
class HelperThreads {
public:
    HelperThreads();

    // As many threads as are worth starting: the processors this thread may use.
    unsigned processors() const;

    // Starts a thread running body, on the processors above but the calling thread's
    // own, and gives it all of them once it runs. std::system_error where no thread
    // can be started.
    std::thread start(std::function<void()> body) const;

private:
#ifdef __linux__
    std::optional<cpu_set_t> allowed_;
#endif
};

}  // namespace glypher::platform
