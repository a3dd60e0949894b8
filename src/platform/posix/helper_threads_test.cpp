#include "helper_threads.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#ifdef __linux__
#include <sched.h>
#endif

namespace glypher::platform {
namespace {

#ifdef __linux__
cpu_set_t affinityOfThisThread() {
    cpu_set_t mask;
    CPU_ZERO(&mask);
    EXPECT_EQ(::sched_getaffinity(0, sizeof mask, &mask), 0);
    return mask;
}

// Started one after another, as the walk starts them, helpers begin either before or
// after the starter has barred them from its processor: either way each has every
// processor the starter had once all are started, and runs its body once.
TEST(HelperThreadsTest, EachHelperRunsWithEveryProcessorOfItsStarter) {
    const cpu_set_t starter = affinityOfThisThread();
    const HelperThreads helpers;
    EXPECT_EQ(helpers.processors(), static_cast<unsigned>(CPU_COUNT(&starter)));
    for (int round = 0; round < 20; ++round) {
        std::vector<std::thread> started;
        std::vector<cpu_set_t> seen(7);
        std::atomic<int> ran{0};
        std::atomic<bool> allStarted{false};
        for (cpu_set_t& mask : seen) {
            started.push_back(helpers.start([&] {
                while (!allStarted) std::this_thread::yield();
                ++ran;
                mask = affinityOfThisThread();
            }));
        }
        allStarted = true;
        for (std::thread& helper : started) helper.join();
        EXPECT_EQ(ran, 7);
        for (const cpu_set_t& mask : seen) EXPECT_TRUE(CPU_EQUAL(&mask, &starter)) << "round " << round;
    }
}

// A thread that may use one processor only starts its helpers there.
TEST(HelperThreadsTest, OnOneProcessorAHelperStartsOnIt) {
    std::thread pinned([] {
        const int here = ::sched_getcpu();
        ASSERT_GE(here, 0);
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(static_cast<std::size_t>(here), &one);
        ASSERT_EQ(::sched_setaffinity(0, sizeof one, &one), 0);
        const HelperThreads helpers;
        EXPECT_EQ(helpers.processors(), 1U);
        cpu_set_t seen;
        CPU_ZERO(&seen);
        helpers.start([&] { seen = affinityOfThisThread(); }).join();
        EXPECT_TRUE(CPU_EQUAL(&seen, &one));
    });
    pinned.join();
}
#endif

}  // namespace
}  // namespace glypher::platform
