// Helpers for the tests of the POSIX layer: a temporary host tree, an environment
// block built from a list, a working directory that is put back afterwards, and
// whether the C library has a character set's converter.
#pragma once

#include <fcntl.h>
#include <iconv.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "posix_process.h"

namespace glypher::platform::testing {

class TempTree {
public:
    // In the system's directory for temporary files, or in base.
    explicit TempTree(const std::filesystem::path& base = std::filesystem::temp_directory_path()) {
        std::string pattern = (base / "glypher-posix-XXXXXX").string();
        root_ = ::mkdtemp(pattern.data());
    }
    ~TempTree() {
        // Put write permission back first so that everything can be removed.
        ::nftw(root_.c_str(), [](const char* path, const struct stat* status, int type, FTW*) {
            if (type == FTW_D) ::chmod(path, status->st_mode | S_IRWXU);
            return 0;
        }, 16, FTW_PHYS);
        std::filesystem::remove_all(root_);
    }
    TempTree(const TempTree&) = delete;
    TempTree& operator=(const TempTree&) = delete;

    const std::string& root() const { return root_; }
    std::string path(const std::string& relative) const { return root_ + "/" + relative; }

    void mkdir(const std::string& relative) const { std::filesystem::create_directories(path(relative)); }
    void write(const std::string& relative, const std::string& bytes) const {
        const std::filesystem::path full = path(relative);
        std::filesystem::create_directories(full.parent_path());
        std::ofstream(full, std::ios::binary) << bytes;
    }
    std::string read(const std::string& relative) const {
        std::ifstream in(path(relative), std::ios::binary);
        std::ostringstream bytes;
        bytes << in.rdbuf();
        return bytes.str();
    }
    bool exists(const std::string& relative) const {
        struct stat status{};
        return ::lstat(path(relative).c_str(), &status) == 0;
    }
    void makeReadOnly(const std::string& relative) const { ::chmod(path(relative).c_str(), 0444); }
    void makeFifo(const std::string& relative) const { ::mkfifo(path(relative).c_str(), 0666); }
    void symlink(const std::string& target, const std::string& relative) const {
        std::filesystem::create_symlink(target, path(relative));
    }

private:
    std::string root_;
};

// An environment block as main receives it.
class EnvironmentBlock {
public:
    explicit EnvironmentBlock(std::vector<std::string> entries) : entries_(std::move(entries)) {
        for (auto& entry : entries_) pointers_.push_back(entry.data());
        pointers_.push_back(nullptr);
    }
    char** envp() { return pointers_.data(); }
    PosixEnvironment environment() { return PosixEnvironment(envp()); }

private:
    std::vector<std::string> entries_;
    std::vector<char*> pointers_;
};

class ScopedWorkingDirectory {
public:
    explicit ScopedWorkingDirectory(const std::string& directory)
        : previous_(std::filesystem::current_path()) {
        std::filesystem::current_path(directory);
    }
    ~ScopedWorkingDirectory() { std::filesystem::current_path(previous_); }
    ScopedWorkingDirectory(const ScopedWorkingDirectory&) = delete;
    ScopedWorkingDirectory& operator=(const ScopedWorkingDirectory&) = delete;

private:
    std::filesystem::path previous_;
};

// Whether the C library can convert UTF-8 into the character set. Every GNU C library
// of a system has the converters, but a cross-built program under qemu's user mode
// runs with the C library of the cross compiler's tree, which has none but UTF-8's.
inline bool converterExists(const char* characterSet) {
    const iconv_t converter = ::iconv_open(characterSet, "UTF-8");
    if (converter == reinterpret_cast<iconv_t>(-1)) return false;
    ::iconv_close(converter);
    return true;
}
inline constexpr const char* noConverterReason =
    "the C library here has no ISO-8859-1 converter (its gconv modules are missing, as "
    "in a cross compiler's tree under qemu)";

}  // namespace glypher::platform::testing
