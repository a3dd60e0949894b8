// Run errors: failures the program does not test for itself. Each one ends the
// run with the error report, which names the message and the place raised.
#pragma once

#include <source_location>
#include <string_view>

namespace glypher {

enum class RunErrorCode : int {
    illegalFunctionCall = 5,
    outOfMemory = 7,
    outOfStringSpace = 14,
    deviceFault = 25,
    badFileNameOrNumber = 52,
    fileNotFound = 53,
    badFileMode = 54,
    fileAlreadyOpen = 55,
    deviceIoError = 57,
    diskFull = 61,
    inputPastEndOfFile = 62,
    badRecordNumber = 63,
    badFileName = 64,
    tooManyFiles = 67,
    deviceUnavailable = 68,
    permissionDenied = 70,
    diskNotReady = 71,
    diskMediaError = 72,
    advancedFeatureUnavailable = 73,
    pathFileAccessError = 75,
    pathNotFound = 76,
};

// Raised where the failure arises and reported once by the run sequence (run_ended.h).
struct RunError {
    int number = 0;
    std::source_location where;
};

[[noreturn]] void raiseRunError(RunErrorCode code,
                                std::source_location where = std::source_location::current());

// The message the error report shows; "Unprintable error" for a number without one.
std::string_view runErrorMessage(int number);

}  // namespace glypher
