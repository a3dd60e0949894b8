#include "windows_errors.h"

#include <gtest/gtest.h>

#include "windows_api.h"

namespace glypher::platform {
namespace {

using Op = HostOperation;

// What a caller tells apart by the class: a missing file from a missing directory,
// which decides between "File not found" and "Path not found".
TEST(WindowsErrors, AMissingFileIsToldFromAMissingDirectory) {
    EXPECT_EQ(dosErrorFromWin32(ERROR_FILE_NOT_FOUND, Op::open), DosError::fileNotFound);
    EXPECT_EQ(dosErrorFromWin32(ERROR_PATH_NOT_FOUND, Op::open), DosError::pathNotFound);
    EXPECT_EQ(dosErrorFromWin32(ERROR_DIRECTORY, Op::find), DosError::pathNotFound);
}

// A file that is there but refused, an entry that exists already, and a file that
// another program holds or locks: the first two are refusals, the last a sharing
// violation ("Permission denied" rather than "Path/File access error").
TEST(WindowsErrors, ARefusalIsToldFromAFileThatAnotherProgramHolds) {
    EXPECT_EQ(dosErrorFromWin32(ERROR_ACCESS_DENIED, Op::open), DosError::accessDenied);
    EXPECT_EQ(dosErrorFromWin32(ERROR_FILE_EXISTS, Op::create), DosError::accessDenied);
    EXPECT_EQ(dosErrorFromWin32(ERROR_SHARING_VIOLATION, Op::open), DosError::sharingViolation);
    EXPECT_EQ(dosErrorFromWin32(ERROR_LOCK_VIOLATION, Op::write), DosError::sharingViolation);
}

// No room means a full directory for a new entry and a full disk for data.
TEST(WindowsErrors, NoRoomDependsOnWhatWasAskedFor) {
    EXPECT_EQ(dosErrorFromWin32(ERROR_DISK_FULL, Op::write), DosError::diskFull);
    EXPECT_EQ(dosErrorFromWin32(ERROR_HANDLE_DISK_FULL, Op::write), DosError::diskFull);
    EXPECT_EQ(dosErrorFromWin32(ERROR_DISK_FULL, Op::create), DosError::noFreeEntry);
    EXPECT_EQ(dosErrorFromWin32(ERROR_CANNOT_MAKE, Op::create), DosError::noFreeEntry);
    EXPECT_EQ(dosErrorFromWin32(ERROR_CANNOT_MAKE, Op::write), DosError::deviceIoError);
}

// What the drive reports keeps its own class, whatever the operation.
TEST(WindowsErrors, TheDrivesOwnFailuresKeepTheirClass) {
    for (const Op operation : {Op::open, Op::read, Op::write}) {
        EXPECT_EQ(dosErrorFromWin32(ERROR_NOT_READY, operation), DosError::driveNotReady);
        EXPECT_EQ(dosErrorFromWin32(ERROR_WRITE_PROTECT, operation), DosError::writeProtected);
        EXPECT_EQ(dosErrorFromWin32(ERROR_INVALID_DRIVE, operation), DosError::unknownUnit);
        EXPECT_EQ(dosErrorFromWin32(ERROR_CRC, operation), DosError::deviceIoError);
    }
}

TEST(WindowsErrors, FallsBackByOperationForACodeWithoutAClass) {
    constexpr DWORD unheardOf = ERROR_INVALID_FUNCTION;
    EXPECT_EQ(dosErrorFromWin32(unheardOf, Op::open), DosError::accessDenied);
    EXPECT_EQ(dosErrorFromWin32(unheardOf, Op::remove), DosError::accessDenied);
    EXPECT_EQ(dosErrorFromWin32(unheardOf, Op::read), DosError::deviceIoError);
    EXPECT_EQ(dosErrorFromWin32(unheardOf, Op::currentDirectory), DosError::currentDirectoryUnreadable);
    EXPECT_EQ(dosErrorFromWin32(ERROR_SUCCESS, Op::write), DosError::deviceIoError);
}

TEST(WindowsErrors, AProgramThatCannotStartLacksMemoryOrIsNone) {
    EXPECT_EQ(dosErrorFromWin32(ERROR_NOT_ENOUGH_MEMORY, Op::startProgram), DosError::insufficientMemory);
    EXPECT_EQ(dosErrorFromWin32(ERROR_OUTOFMEMORY, Op::startProgram), DosError::insufficientMemory);
    for (const DWORD code : {DWORD{ERROR_FILE_NOT_FOUND}, DWORD{ERROR_ACCESS_DENIED}, DWORD{ERROR_BAD_EXE_FORMAT}}) {
        EXPECT_EQ(dosErrorFromWin32(code, Op::startProgram), DosError::notAProgram) << code;
    }
}

}  // namespace
}  // namespace glypher::platform
