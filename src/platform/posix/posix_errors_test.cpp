/*
 * Checks dosErrorFromErrno with a table of cases, each giving an errno, an operation and the class
 * expected. Rows that share an errno but differ in operation are the heart of it: EAGAIN is a
 * sharing violation for a read and a lack of memory for a program start.
 */
#include "posix_errors.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <vector>

namespace glypher::platform {
namespace {

// Only the answers that depend on more than the errno: the operation asked for and,
// for a missing name, whether the missing part is the last one.
TEST(PosixErrorsTest, TheOperationAndTheMissingPartDecideTheClass) {
    using Op = HostOperation;
    struct Case {
        // Printed when the row fails, since the numbers alone would not tell which situation
        // broke.
        const char* behaviour;
        int errorNumber;
        Op operation;
        // Consulted only for ENOENT in the switch. The vanished working directory sets it to true
        // and still expects currentDirectoryUnreadable, because that operation is answered before
        // the errno is looked at.
        bool parentMissing;
        DosError expected;
    };
    // EINVAL has no case in the switch, so its rows show the fallbacks: access denied for remove,
    // a device error for seek and find. For startProgram it is simply not a lack of memory, which
    // gives notAProgram.
    const std::vector<Case> cases = {
        {"the last part is missing", ENOENT, Op::open, false, DosError::fileNotFound},
        {"a directory on the way is missing", ENOENT, Op::open, true, DosError::pathNotFound},
        {"no room for the data", ENOSPC, Op::write, false, DosError::diskFull},
        {"no room for a new entry", ENOSPC, Op::create, false, DosError::noFreeEntry},
        {"a full directory", EMLINK, Op::create, false, DosError::noFreeEntry},
        {"too many links means nothing to a write", EMLINK, Op::write, false, DosError::deviceIoError},
        {"a file locked for the moment", EAGAIN, Op::read, false, DosError::sharingViolation},
        {"no resources for a child", EAGAIN, Op::startProgram, false, DosError::insufficientMemory},
        {"a refused file", EACCES, Op::open, false, DosError::accessDenied},
        {"a refused program", EACCES, Op::startProgram, false, DosError::notAProgram},
        {"a missing program", ENOENT, Op::startProgram, false, DosError::notAProgram},
        {"an unreadable working directory", EACCES, Op::currentDirectory, false,
         DosError::currentDirectoryUnreadable},
        {"a vanished working directory", ENOENT, Op::currentDirectory, true,
         DosError::currentDirectoryUnreadable},
        // An errno without a class of its own takes the operation's fallback.
        {"fallback of a name operation", EINVAL, Op::remove, false, DosError::accessDenied},
        {"fallback of a handle operation", EINVAL, Op::seek, false, DosError::deviceIoError},
        {"fallback of a search", EINVAL, Op::find, false, DosError::deviceIoError},
        {"fallback of a child", EINVAL, Op::startProgram, false, DosError::notAProgram},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(dosErrorFromErrno(c.errorNumber, c.operation, c.parentMissing), c.expected)
            << c.behaviour;
    }
}

}  // namespace
}  // namespace glypher::platform
