#include "posix_process.h"

#include <cerrno>
#include <ctime>

#include "command_tail_end.h"

namespace glypher::platform {

PosixEnvironment::PosixEnvironment(char** envp) {
    for (char** entry = envp; entry != nullptr && *entry != nullptr; ++entry) {
        entries_.emplace_back(*entry);
    }
}

std::string PosixEnvironment::entry(std::size_t n) const {
    if (n == 0 || n > entries_.size()) return {};
    return entries_[n - 1];
}

PosixCommandLine::PosixCommandLine(int argc, char** argv) {
    std::string joined;
    for (int i = 1; i < argc; ++i) {
        if (i > 1) joined += ' ';
        joined += argv[i];
    }
    tail_ = tailUpToItsEnd(joined);
}

TimeOfDay PosixClock::timeOfDay() {
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    std::tm local{};
    ::localtime_r(&now.tv_sec, &local);
    return TimeOfDay{local.tm_hour, local.tm_min, local.tm_sec,
                     static_cast<int>(now.tv_nsec / 10'000'000)};
}

void PosixClock::waitForNextHundredth() {
    constexpr long hundredth = 10'000'000;  // nanoseconds
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    timespec next{now.tv_sec, (now.tv_nsec / hundredth + 1) * hundredth};
    if (next.tv_nsec >= 1'000'000'000) {
        next.tv_sec += 1;
        next.tv_nsec -= 1'000'000'000;
    }
    // An interrupted sleep is taken up again; the wall clock may also be set meanwhile.
    while (::clock_nanosleep(CLOCK_REALTIME, TIMER_ABSTIME, &next, nullptr) == EINTR) {
    }
}

}  // namespace glypher::platform
