// Reads a directory through readdir, the portable way: the type comes from the entry
// where the system gives it there, else from a stat of that entry.
#include "directory_reader.h"

#include <dirent.h>

namespace glypher::platform {

void DirectoryReader::readWithReaddir(OpenDirectory& directory, std::string_view filePattern, bool withDirectories) {
    begin(filePattern, withDirectories);
    // The stream is made of the directory's own descriptor and kept with it, so that
    // the descriptor stays open for the walk below.
    if (directory.stream_ == nullptr) directory.stream_ = ::fdopendir(directory.fd_);
    if (directory.stream_ != nullptr) {  // else no room for the stream: nothing read
        while (const dirent* entry = ::readdir(directory.stream_)) {
#ifdef DT_UNKNOWN
            keepIfWanted(directory.fd_, entry->d_name, entry->d_type);
#else
            keepIfWanted(directory.fd_, entry->d_name, 0);  // no type in the entry: a stat tells
#endif
        }
    }
    finish();
}

}  // namespace glypher::platform
