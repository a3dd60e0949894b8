#include "windows_errors.h"

#include <gtest/gtest.h>

#include "windows_api.h"

namespace glypher::platform {
namespace {

TEST(WindowsErrors, MapsTheCodesWindowsGivesForFiles) {
    struct Row {
        DWORD code;
        WindowsOperation operation;
        DosError expected;
    };
    const Row rows[] = {
        {ERROR_FILE_NOT_FOUND, WindowsOperation::open, DosError::fileNotFound},
        {ERROR_PATH_NOT_FOUND, WindowsOperation::open, DosError::pathNotFound},
        {ERROR_ACCESS_DENIED, WindowsOperation::open, DosError::accessDenied},
        {ERROR_FILE_EXISTS, WindowsOperation::create, DosError::accessDenied},
        {ERROR_SHARING_VIOLATION, WindowsOperation::open, DosError::sharingViolation},
        {ERROR_LOCK_VIOLATION, WindowsOperation::write, DosError::sharingViolation},
        {ERROR_WRITE_PROTECT, WindowsOperation::create, DosError::writeProtected},
        {ERROR_DISK_FULL, WindowsOperation::write, DosError::diskFull},
        {ERROR_DISK_FULL, WindowsOperation::create, DosError::noFreeEntry},
        {ERROR_CANNOT_MAKE, WindowsOperation::create, DosError::noFreeEntry},
        {ERROR_TOO_MANY_OPEN_FILES, WindowsOperation::open, DosError::tooManyOpenFiles},
        {ERROR_NOT_READY, WindowsOperation::read, DosError::driveNotReady},
        {ERROR_INVALID_DRIVE, WindowsOperation::open, DosError::unknownUnit},
        {ERROR_WRITE_FAULT, WindowsOperation::write, DosError::writeFault},
        {ERROR_CRC, WindowsOperation::read, DosError::deviceIoError},
        {ERROR_INVALID_NAME, WindowsOperation::open, DosError::badName},
        {ERROR_FILENAME_EXCED_RANGE, WindowsOperation::create, DosError::badName},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(dosErrorFromWin32(row.code, row.operation), row.expected) << "code " << row.code;
    }
}

TEST(WindowsErrors, FallsBackByOperationForACodeWithoutAClass) {
    constexpr DWORD unheardOf = ERROR_INVALID_FUNCTION;
    EXPECT_EQ(dosErrorFromWin32(unheardOf, WindowsOperation::open), DosError::accessDenied);
    EXPECT_EQ(dosErrorFromWin32(unheardOf, WindowsOperation::remove), DosError::accessDenied);
    EXPECT_EQ(dosErrorFromWin32(unheardOf, WindowsOperation::read), DosError::deviceIoError);
    EXPECT_EQ(dosErrorFromWin32(unheardOf, WindowsOperation::fullPath), DosError::currentDirectoryUnreadable);
    EXPECT_EQ(dosErrorFromWin32(ERROR_SUCCESS, WindowsOperation::write), DosError::deviceIoError);
}

TEST(WindowsErrors, AProgramThatCannotStartLacksMemoryOrIsNone) {
    EXPECT_EQ(dosErrorFromWin32(ERROR_NOT_ENOUGH_MEMORY, WindowsOperation::startProgram), DosError::insufficientMemory);
    EXPECT_EQ(dosErrorFromWin32(ERROR_OUTOFMEMORY, WindowsOperation::startProgram), DosError::insufficientMemory);
    for (const DWORD code : {DWORD{ERROR_FILE_NOT_FOUND}, DWORD{ERROR_ACCESS_DENIED}, DWORD{ERROR_BAD_EXE_FORMAT}}) {
        EXPECT_EQ(dosErrorFromWin32(code, WindowsOperation::startProgram), DosError::notAProgram) << code;
    }
}

}  // namespace
}  // namespace glypher::platform
