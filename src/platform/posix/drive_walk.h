// The walk behind "attrib /s": every directory of a subtree read once, as cheaply as
// the kernel allows, with the matching files handed over in a fixed order.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "directory_reader.h"
#include "interpreter_host.h"

namespace glypher::platform {

struct WalkRequest {
    std::string hostDirectory;  // where the walk starts
    std::string dosDirectory;   // the same directory in DOS form: "C:\" or "C:\SUB"
    std::string namePattern;    // DOS wildcards; matched against regular files only
    bool subtree = false;       // also every directory below, but never through a link
    WalkReading reading = defaultWalkReading;  // how directories and volumes are read
};

// Visits the matching files of the directory by name (byte order), then, with
// subtree, walks its subdirectories by name. A walk stays on the volume of the
// directory it starts in, as a DOS drive is one volume: another file system mounted
// below it (the kernel's pseudo file systems among them) is passed over, and so are
// unreadable directories. The walk is shared among threads (as many as the processors
// the process may use, at most 8) and holds at most half the soft limit of open files
// (drive_walk.cpp has the rule). Nothing is visited when the starting directory cannot
// be opened (notOpened), nor when a directory can have no descriptor and the walk has
// none of its own to give back (noDescriptor): a list with a directory left out could
// name the wrong file first. Memory running out in any of the walk's threads comes
// back as std::bad_alloc from this call.
enum class WalkEnd { listed, notOpened, noDescriptor };
WalkEnd walkDirectory(const WalkRequest& request, const MatchedFileVisitor& visit);

}  // namespace glypher::platform
