// The file system of "glypher --check": the real files, read as they stand, with every
// change a run makes held back in memory. Creations, writes and deletions are kept
// here and seen by the run's later opens, reads and listings; nothing reaches the disk.
// Whether a change would be taken is asked of the disk without making it. What the run
// asked for is kept in order, for the check to explain.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform.h"

namespace glypher {

class HeldBackFileSystem : public platform::FileSystem {
public:
    // With namesInAnyCase, two spellings of a name are one file (Windows); otherwise a
    // directory may hold case twins, each a file of its own (POSIX).
    HeldBackFileSystem(platform::FileSystem& disk, platform::SetupReport& report, bool namesInAnyCase);
    HeldBackFileSystem(const HeldBackFileSystem&) = delete;
    HeldBackFileSystem& operator=(const HeldBackFileSystem&) = delete;

    platform::Result<Handle> open(const std::string& name, Access access) override;
    platform::Result<Handle> create(const std::string& name) override;
    platform::DosError close(Handle handle) override;
    platform::DosError seek(Handle handle, std::uint32_t offset) override;
    platform::Result<std::size_t> read(Handle handle, std::uint8_t* buffer, std::size_t size) override;
    platform::Result<std::size_t> write(Handle handle, const std::uint8_t* buffer, std::size_t size) override;
    platform::Result<std::uint64_t> size(Handle handle) override;
    platform::DosError remove(const std::string& name) override;
    platform::Result<std::vector<std::string>> findFiles(const std::string& pattern) override;
    platform::Result<FileInfo> stat(const std::string& name) override;
    platform::Result<std::string> fullPath(const std::string& name) override;
    bool currentDriveBound() override { return disk_.currentDriveBound(); }
    // Made as create makes a file, held back; the end of the run removes them in memory.
    platform::Result<Handle> createMade(const std::string& name, MadeFileEnd end) override;
    void removeMadeFiles() override;
    // The check takes no lock: it writes nothing, so there is no write to keep in step
    // with another run's, and the run goes on as it does where no lock can be had.
    platform::Result<Handle> lockByte(const std::string&, std::uint32_t) override {
        return {-1, platform::DosError::accessDenied};
    }
    void unlockByte(Handle) override {}

    // The bytes a child program's redirected output puts into the file, as ">" does to
    // a file that stands there; false, changing nothing, where no file stands.
    bool replaceContents(const std::string& name, std::string bytes);
    // True when the run deleted the file that the DOS name stands for and made none since.
    bool deletedByTheRun(const std::string& name);

    // One thing the run asked of the file system that opens or changes a file.
    struct Step {
        enum class Kind { open, create, write, remove, redirect, command } kind = Kind::open;
        std::string name;      // as the run gave it; a command's text
        Access access = Access::readOnly;  // of an open
        std::uint64_t offset = 0;          // of a write
        std::size_t count = 0;             // bytes of a write or a redirection
        platform::DosError error = platform::DosError::none;
    };
    const std::vector<Step>& steps() const { return steps_; }
    // A command that the run ran, among the steps, with the failure that kept it from starting.
    void noteCommand(std::string text, platform::DosError error) {
        steps_.push_back(Step{Step::Kind::command, std::move(text), Access::readOnly, 0, 0, error});
    }

private:
    // A file whose existence or bytes the run has changed, by its host path: the very
    // file that the name stands for.
    struct HeldFile {
        bool exists = true;
        std::string bytes;
    };
    struct OpenFile {
        std::string key;                   // the held file's key
        std::optional<Handle> diskHandle;  // while the file's bytes are still the disk's
        std::uint64_t position = 0;
        Access access = Access::readOnly;
    };
    std::optional<std::string> keyOf(const std::string& name);
    OpenFile* openFile(Handle handle);
    // The disk's bytes of the file open on the handle, taken over once the run changes it.
    platform::DosError holdBytes(OpenFile& file, const std::string& name);
    Handle adopt(OpenFile file);
    platform::Result<Handle> record(Step step, platform::Result<Handle> result);

    platform::FileSystem& disk_;
    platform::SetupReport& report_;
    bool namesInAnyCase_;
    std::map<std::string, HeldFile> held_;
    std::map<std::string, std::string> names_;  // a held key's name as the run first gave it
    std::map<Handle, OpenFile> open_;
    std::vector<std::pair<std::string, MadeFileEnd>> made_;  // by held key
    Handle nextHandle_ = 1;
    std::vector<Step> steps_;
};

// The child programs of "glypher --check": a command whose output is redirected into a
// file runs with its output captured instead, and the output goes into the held-back
// file, so that no child writes into the BBS's tree. Its listing leaves out the files
// that the run has deleted, as a listing of the held-back disk would.
class HeldBackChildPrograms : public platform::ChildPrograms {
public:
    HeldBackChildPrograms(platform::ChildPrograms& inner, HeldBackFileSystem& files) : inner_(inner), files_(files) {}
    platform::Result<Outcome> run(const std::string& program, const std::string& tail,
                                  bool captureConsole) override;

    // The command lines run, in order ("cd>drv").
    const std::vector<std::string>& commands() const { return commands_; }

private:
    platform::ChildPrograms& inner_;
    HeldBackFileSystem& files_;
    std::vector<std::string> commands_;
};

}  // namespace glypher
