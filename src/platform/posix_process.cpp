#include "platform/posix_process.h"

#include <ctime>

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
    for (int i = 1; i < argc; ++i) {
        if (i > 1) tail_ += ' ';
        tail_ += argv[i];
    }
}

TimeOfDay PosixClock::timeOfDay() {
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    std::tm local{};
    ::localtime_r(&now.tv_sec, &local);
    return TimeOfDay{local.tm_hour, local.tm_min, local.tm_sec,
                     static_cast<int>(now.tv_nsec / 10'000'000)};
}

}  // namespace glypher::platform
