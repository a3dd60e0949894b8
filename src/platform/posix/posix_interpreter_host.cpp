#include "posix_interpreter_host.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "drive_walk.h"
#include "fd_output.h"
#include "posix_file_mode.h"
#include "scoped_fd.h"

namespace glypher::platform {

namespace {

// A file of ">", closed when the interpreter is done with it.
class OwnedFileOutput : public InterpreterOutput {
public:
    explicit OwnedFileOutput(int fd) : fd_(fd) {}
    void write(std::string_view bytes) override { writeAll(fd_.get(), bytes); }

private:
    ScopedFd fd_;
};

}  // namespace

void FdInterpreterOutput::write(std::string_view bytes) { writeAll(fd_, bytes); }

PosixInterpreterHost::PosixInterpreterHost(const PosixFileSystem& fileSystem, int outputFd, int errorFd)
    : fileSystem_(fileSystem), output_(outputFd), errors_(errorFd) {}

std::optional<std::string> PosixInterpreterHost::currentDirectory() const {
    auto directory = fileSystem_.currentDirectory();
    if (!directory.ok()) return std::nullopt;
    return std::move(directory.value);
}

DosError PosixInterpreterHost::walkMatchingFiles(const std::string& directory, const std::string& namePattern,
                                                 bool subtree, const MatchedFileVisitor& visit) const {
    const auto mapped = fileSystem_.mapName(directory);
    if (!mapped.ok()) return DosError::none;
    const WalkRequest request{mapped.value.hostPath(), mapped.value.dosPath(), namePattern, subtree};
    return walkDirectory(request, visit) == WalkEnd::noDescriptor ? DosError::tooManyOpenFiles : DosError::none;
}

// The target must be (or become) an ordinary writable file reached without a
// symbolic link.
InterpreterHost::CreatedOutput PosixInterpreterHost::createOutputFile(const std::string& name) {
    const auto mapped = fileSystem_.mapName(name);
    if (!mapped.ok()) return {nullptr, DosError::accessDenied};
    const std::string path = mapped.value.hostPath();
    struct stat status{};
    if (::lstat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode) && modeIsReadOnly(status.st_mode)) {
        return {nullptr, DosError::accessDenied};  // read-only, also for root
    }
    // O_NONBLOCK keeps a FIFO without a reader from holding the open forever. The file
    // is emptied only once it is known to be an ordinary one, and only where it holds
    // anything: the listing of a drive search is a file the run has just made, and
    // ext4 writes a file back at its close once it has been truncated, even from empty.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0666);
    if (fd < 0) return {nullptr, errno == EMFILE || errno == ENFILE ? DosError::tooManyOpenFiles : DosError::accessDenied};
    auto file = std::make_unique<OwnedFileOutput>(fd);
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) return {nullptr, DosError::accessDenied};
    if (status.st_size > 0 && ::ftruncate(fd, 0) != 0) return {nullptr, DosError::accessDenied};
    return {std::move(file), DosError::none};
}

}  // namespace glypher::platform
