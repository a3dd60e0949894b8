#include "scoped_fd.h"

#include <gtest/gtest.h>

#include <fcntl.h>

namespace glypher::platform {
namespace {

bool isOpen(int fd) { return ::fcntl(fd, F_GETFD) != -1; }

TEST(ScopedFd, ClosesOnceWhoeverOwnsItLast) {
    int fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    {
        ScopedFd first(fd);
        ScopedFd second(std::move(first));
        EXPECT_FALSE(first.valid());
        ScopedFd third;
        third = std::move(second);
        EXPECT_EQ(third.get(), fd);
        EXPECT_TRUE(isOpen(fd));
    }
    EXPECT_FALSE(isOpen(fd));

    fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    {
        ScopedFd given(fd);
        EXPECT_EQ(given.release(), fd);
    }
    EXPECT_TRUE(isOpen(fd));  // released: the owner let it be
    ::close(fd);
}

}  // namespace
}  // namespace glypher::platform
