#include "run_error.h"

namespace glypher {

std::string_view runErrorMessage(int number) {
    switch (static_cast<RunErrorCode>(number)) {
        case RunErrorCode::illegalFunctionCall: return "Illegal function call";
        case RunErrorCode::outOfMemory: return "Out of memory";
        case RunErrorCode::outOfStringSpace: return "Out of string space";
        case RunErrorCode::deviceFault: return "Device fault";
        case RunErrorCode::badFileNameOrNumber: return "Bad file name or number";
        case RunErrorCode::fileNotFound: return "File not found";
        case RunErrorCode::badFileMode: return "Bad file mode";
        case RunErrorCode::fileAlreadyOpen: return "File already open";
        case RunErrorCode::deviceIoError: return "Device I/O error";
        case RunErrorCode::diskFull: return "Disk full";
        case RunErrorCode::inputPastEndOfFile: return "Input past end of file";
        case RunErrorCode::badRecordNumber: return "Bad record number";
        case RunErrorCode::badFileName: return "Bad file name";
        case RunErrorCode::tooManyFiles: return "Too many files";
        case RunErrorCode::deviceUnavailable: return "Device unavailable";
        case RunErrorCode::permissionDenied: return "Permission denied";
        case RunErrorCode::diskNotReady: return "Disk not ready";
        case RunErrorCode::diskMediaError: return "Disk-media error";
        case RunErrorCode::advancedFeatureUnavailable: return "Advanced feature unavailable";
        case RunErrorCode::pathFileAccessError: return "Path/File access error";
        case RunErrorCode::pathNotFound: return "Path not found";
    }
    return "Unprintable error";
}

}  // namespace glypher
