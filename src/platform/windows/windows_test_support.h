// Helpers for the tests of the Windows layer: a drive of the test's own, emptied
// before and after each use, with the working directory in its BBS.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "dos_names.h"
#include "windows_api.h"
#include "windows_file_system.h"

namespace glypher::platform::testing {

// The drive letter that GLYPHER_TEST_DRIVE names ("T"); the runner maps it to an
// empty directory that the tests may fill and clear.
inline char windowsWorldDrive() {
    const char* given = std::getenv("GLYPHER_TEST_DRIVE");
    return given != nullptr && given[0] != '\0' ? upperAscii(given[0]) : 'T';
}

// Empty when the drive is there; else why the tests that need it cannot run.
inline std::string whyNoWindowsWorldDrive() {
    if (std::getenv("GLYPHER_TEST_DRIVE") == nullptr) return "GLYPHER_TEST_DRIVE names no test drive";
    const char root[] = {windowsWorldDrive(), ':', '\\', '\0'};
    if (::GetDriveTypeA(root) == DRIVE_NO_ROOT_DIR) return std::string("the test drive ") + root + " is not mapped";
    return {};
}

// True when two of the paths differ only in the case of a to z.
inline bool holdsCaseTwins(const std::vector<std::string>& paths) {
    for (std::size_t i = 0; i < paths.size(); ++i) {
        for (std::size_t j = i + 1; j < paths.size(); ++j) {
            if (paths[i] != paths[j] && equalIgnoringCase(paths[i], paths[j])) return true;
        }
    }
    return false;
}

class WindowsTestDrive {
public:
    WindowsTestDrive() : root_{windowsWorldDrive(), ':', '\\'} {
        char previous[MAX_PATH];
        const DWORD length = ::GetCurrentDirectoryA(MAX_PATH, previous);
        previous_.assign(previous, length < MAX_PATH ? length : 0);
        clear(root_);
        mkdir("BBS");
        if (::SetCurrentDirectoryA((root_ + "BBS").c_str()) == 0) throw std::runtime_error("cannot enter " + root_ + "BBS");
    }
    ~WindowsTestDrive() {
        if (!previous_.empty()) ::SetCurrentDirectoryA(previous_.c_str());
        clear(root_);
    }
    WindowsTestDrive(const WindowsTestDrive&) = delete;
    WindowsTestDrive& operator=(const WindowsTestDrive&) = delete;

    // Paths below the drive's root with "/" between parts.
    std::string path(const std::string& relative) const {
        std::string full = root_ + relative;
        for (char& c : full) {
            if (c == '/') c = '\\';
        }
        return full;
    }
    void mkdir(const std::string& relative) const {
        const std::string full = path(relative);
        for (std::size_t at = root_.size(); at <= full.size(); ++at) {
            if (at == full.size() || full[at] == '\\') ::CreateDirectoryA(full.substr(0, at).c_str(), nullptr);
        }
    }
    void write(const std::string& relative, const std::string& bytes) const {
        const std::size_t slash = relative.find_last_of('/');
        if (slash != std::string::npos) mkdir(relative.substr(0, slash));
        const HANDLE file = ::CreateFileA(path(relative).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                          FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE) throw std::runtime_error("cannot create " + path(relative));
        DWORD written = 0;
        ::WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
        ::CloseHandle(file);
    }
    std::string read(const std::string& relative) const {
        const HANDLE file = ::CreateFileA(path(relative).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                          nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE) return {};
        std::string bytes;
        char buffer[4096];
        DWORD count = 0;
        while (::ReadFile(file, buffer, sizeof buffer, &count, nullptr) != 0 && count > 0) bytes.append(buffer, count);
        ::CloseHandle(file);
        return bytes;
    }
    void makeReadOnly(const std::string& relative) const {
        ::SetFileAttributesA(path(relative).c_str(), FILE_ATTRIBUTE_READONLY);
    }
    // Every file on the drive by its path with "/" between parts, with its bytes.
    std::map<std::string, std::string> files() const {
        std::map<std::string, std::string> found;
        collect("", found);
        return found;
    }

private:
    template <typename Visit>
    static void forEachEntry(const std::string& directory, Visit visit) {
        WIN32_FIND_DATAA entry{};
        const HANDLE search = ::FindFirstFileA((directory + "*").c_str(), &entry);
        if (search == INVALID_HANDLE_VALUE) return;
        do {
            const std::string name = entry.cFileName;
            if (name != "." && name != "..") visit(name, entry.dwFileAttributes);
        } while (::FindNextFileA(search, &entry) != 0);
        ::FindClose(search);
    }

    // Removes everything below the directory ("T:\" form, ending in a separator).
    static void clear(const std::string& directory) {
        forEachEntry(directory, [&](const std::string& name, DWORD attributes) {
            const std::string full = directory + name;
            ::SetFileAttributesA(full.c_str(), FILE_ATTRIBUTE_NORMAL);
            if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
                clear(full + "\\");
                ::RemoveDirectoryA(full.c_str());
            } else {
                ::DeleteFileA(full.c_str());
            }
        });
    }

    void collect(const std::string& relative, std::map<std::string, std::string>& found) const {
        forEachEntry(path(relative), [&](const std::string& name, DWORD attributes) {
            if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
                collect(relative + name + "/", found);
            } else {
                found[relative + name] = read(relative + name);
            }
        });
    }

    std::string root_;
    std::string previous_;
};

// A test on a fresh test drive, skipped with the reason where the drive is not mapped.
class WindowsDriveTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (const std::string reason = whyNoWindowsWorldDrive(); !reason.empty()) GTEST_SKIP() << reason;
        drive_ = std::make_unique<WindowsTestDrive>();
    }

    std::string root() const { return drive_->path(""); }

    std::unique_ptr<WindowsTestDrive> drive_;
};

}  // namespace glypher::platform::testing
