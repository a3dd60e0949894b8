/*
 * Checks the translation of host errno values into DOS error classes with one table of cases, run
 * through a single loop. Each row gives an errno, the operation that met it and whether the parent
 * directory was missing, together with the class expected. The operation matters as much as the
 * errno, so several errnos appear more than once with different results.
 */
#include "platform/posix_errors.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace glypher::platform {
namespace {

// For example, ENOSPC is diskFull on a write but noFreeEntry on a create, and EAGAIN is
// sharingViolation on a read but insufficientMemory when a program is started.
TEST(PosixErrorsTest, MapsEachErrnoToItsDosClass) {
    using Op = HostOperation;
    struct Case {
        int errorNumber;
        Op operation;
        // ENOENT alone cannot tell a missing file from a missing directory above it; this flag
        // turns fileNotFound into pathNotFound for an open.
        bool parentMissing;
        DosError expected;
    };
    // A changed mapping needs its row changed here too. Rows sharing an errno belong together in
    // meaning: EMLINK has a class of its own on a create, yet falls back to deviceIoError on a
    // write.
    const std::vector<Case> cases = {
        {ENOENT, Op::open, false, DosError::fileNotFound},
        {ENOENT, Op::open, true, DosError::pathNotFound},
        {ENOTDIR, Op::create, false, DosError::pathNotFound},
        {EACCES, Op::open, false, DosError::accessDenied},
        {EPERM, Op::remove, false, DosError::accessDenied},
        {EISDIR, Op::open, false, DosError::accessDenied},
        {EEXIST, Op::create, false, DosError::accessDenied},
        {ELOOP, Op::open, false, DosError::accessDenied},
        {EROFS, Op::create, false, DosError::writeProtected},
        {ETXTBSY, Op::open, false, DosError::sharingViolation},
        {EBUSY, Op::remove, false, DosError::sharingViolation},
        {EAGAIN, Op::read, false, DosError::sharingViolation},
        {ENOSPC, Op::write, false, DosError::diskFull},
        {EDQUOT, Op::write, false, DosError::diskFull},
        {EFBIG, Op::write, false, DosError::diskFull},
        {ENOSPC, Op::create, false, DosError::noFreeEntry},
        {EDQUOT, Op::create, false, DosError::noFreeEntry},
        {EMLINK, Op::create, false, DosError::noFreeEntry},
        {EMFILE, Op::open, false, DosError::tooManyOpenFiles},
        {ENFILE, Op::create, false, DosError::tooManyOpenFiles},
        {EIO, Op::read, false, DosError::deviceIoError},
        {ENXIO, Op::open, false, DosError::unknownUnit},
        {ENODEV, Op::open, false, DosError::unknownUnit},
        {ENOMEDIUM, Op::open, false, DosError::driveNotReady},
        {EMEDIUMTYPE, Op::open, false, DosError::unknownMedium},
        {ENAMETOOLONG, Op::create, false, DosError::badName},
        {ENOENT, Op::workingDirectory, false, DosError::currentDirectoryUnreadable},
        {EACCES, Op::workingDirectory, false, DosError::currentDirectoryUnreadable},
        {ENOMEM, Op::startProgram, false, DosError::insufficientMemory},
        {E2BIG, Op::startProgram, false, DosError::insufficientMemory},
        {EAGAIN, Op::startProgram, false, DosError::insufficientMemory},
        {ENOENT, Op::startProgram, false, DosError::notAProgram},
        {EACCES, Op::startProgram, false, DosError::notAProgram},
        {ENOEXEC, Op::startProgram, false, DosError::notAProgram},
        // The fallback of each operation for an errno without a class of its own.
        {EINVAL, Op::open, false, DosError::accessDenied},
        {EINVAL, Op::create, false, DosError::accessDenied},
        {EINVAL, Op::remove, false, DosError::accessDenied},
        {EINVAL, Op::seek, false, DosError::deviceIoError},
        {EBADF, Op::read, false, DosError::deviceIoError},
        {EBADF, Op::close, false, DosError::deviceIoError},
        {EOVERFLOW, Op::stat, false, DosError::deviceIoError},
        {EMLINK, Op::write, false, DosError::deviceIoError},
    };
    for (const auto& c : cases) {
        // EXPECT_EQ lets the loop go on after a mismatch, so one run reports every failing row.
        // The message names the errno and the operation's number, since all rows share this one
        // line; it leaves out parentMissing, so the two ENOENT rows for open differ only in the
        // expected class shown.
        EXPECT_EQ(dosErrorFromErrno(c.errorNumber, c.operation, c.parentMissing), c.expected)
            << "errno " << c.errorNumber << ", operation " << static_cast<int>(c.operation);
    }
}

}  // namespace
}  // namespace glypher::platform
