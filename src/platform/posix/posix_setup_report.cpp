// What only a check of the setup or a DOSBox configuration asks of the POSIX layer,
// kept apart from the code that every run executes: the drives' report, the DOSBox
// bindings, where a DOS name stands on the host.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "environment_lookup.h"
#include "posix_console.h"
#include "posix_dosbox_mounts.h"
#include "posix_drives.h"
#include "posix_errors.h"
#include "posix_file_mode.h"
#include "posix_file_system.h"
#include "posix_regular_file.h"
#include "scoped_fd.h"

namespace glypher::platform {
namespace {

// A DOSBox configuration is a few kilobytes; one larger than this is no configuration.
constexpr std::size_t longestDosboxConfiguration = std::size_t{1} << 20;

// Why a DOSBox configuration gives no drives, or nothing when it can be read.
std::optional<std::string> dosboxConfigurationText(const std::string& path, std::string& text) {
    // Only a regular file is read, so that a FIFO or a device neither holds the run nor fills its memory.
    const auto opened = openRegularFile(path, O_RDONLY | O_CLOEXEC);
    if (!opened.ok()) {
        struct stat status{};
        if (opened.error == DosError::accessDenied && ::stat(path.c_str(), &status) == 0 && !S_ISREG(status.st_mode)) {
            return "is no regular file";
        }
        return "cannot be read";
    }
    // (No iostreams: their static set-up would cost every run its time.)
    char block[4096];
    for (;;) {
        const ssize_t count = ::read(opened.value.fd.get(), block, sizeof block);
        if (count < 0 && errno == EINTR) continue;
        if (count < 0) return "cannot be read";
        if (count == 0) return std::nullopt;
        if (text.size() + static_cast<std::size_t>(count) > longestDosboxConfiguration) {
            return "is larger than 1 MiB, which no DOSBox configuration is";
        }
        text.append(block, static_cast<std::size_t>(count));
    }
}

bool isDirectory(const std::string& path) {
    struct stat status{};
    return ::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

}  // namespace

void DriveTable::bindFromDosbox(const std::string& configurationFile, const Environment& environment,
                                const std::array<bool, 26>& boundByEntries) {
    dosboxFile_ = configurationFile;
    std::string text;
    if (const auto unread = dosboxConfigurationText(configurationFile, text)) {
        warnings_.push_back("GLYPHER_DOSBOX=" + configurationFile + ": " + *unread + "; no drive is taken from it");
        return;
    }
    DosboxMounts mounts = readDosboxMounts(text, firstEntryValue(environment, "HOME="));
    if (mounts.mounts.empty()) {
        warnings_.push_back("GLYPHER_DOSBOX=" + configurationFile + " mounts no directory in its [autoexec] "
                            "section (a line such as mount C /srv/bbs): no drive is taken from it");
    }
    for (const DosboxMount& mount : mounts.mounts) {
        const auto index = static_cast<std::size_t>(mount.letter - 'A');
        if (boundByEntries[index]) {
            notes_.push_back(std::string(bindingPrefix) + mount.letter + " wins over " + configurationFile + " line " +
                             std::to_string(mount.line));
            continue;
        }
        roots_[index] = canonicalBinding(mount.hostDirectory, startingDirectory_.value_or(""));
        origins_[index] = Origin{Origin::Kind::dosbox, mount.line};
    }
    for (std::string& warning : mounts.warnings) warnings_.push_back(configurationFile + " " + std::move(warning));
    for (std::string& note : mounts.notes) notes_.push_back(configurationFile + " " + std::move(note));
}

SetupReport::DriveReport DriveTable::report() const {
    SetupReport::DriveReport report;
    report.currentDrive = currentDrive_;
    report.warnings = warnings_;
    report.notes = notes_;
    for (std::size_t index = 0; index < roots_.size(); ++index) {
        const char letter = static_cast<char>('A' + index);
        const Origin& origin = origins_[index];
        std::string from;
        switch (origin.kind) {
            case Origin::Kind::byDefault: from = "the default"; break;
            case Origin::Kind::entry: from = std::string(bindingPrefix) + letter; break;
            case Origin::Kind::dosbox: from = dosboxFile_ + " line " + std::to_string(origin.line); break;
        }
        if (!roots_[index]) {
            if (origin.kind == Origin::Kind::entry) {
                report.notes.push_back(from + "= is empty: there is no drive " + letter + ":");
            }
            continue;
        }
        const bool exists = isDirectory(*roots_[index]);
        if (!exists) {
            std::string warning = "drive " + std::string(1, letter) + ": (" + from + ") is " + *roots_[index] +
                                  ", which is no directory";
            if (roots_[index]->starts_with('~')) warning += " (the shell expands no ~ in quotes: write $HOME)";
            report.warnings.push_back(std::move(warning));
        }
        report.drives.push_back(SetupReport::DriveBinding{letter, *roots_[index], std::move(from), exists});
    }
    return report;
}

Result<SetupReport::HostPlace> PosixFileSystem::hostPlace(const std::string& name) {
    const auto mapped = mapName(name);
    if (!mapped.ok()) return {{}, mapped.error};
    HostPlace place;
    place.hostPath = mapped.value.hostPath();
    struct stat status{};
    const std::size_t slash = place.hostPath.find_last_of('/');
    const std::string holder = slash == 0 || slash == std::string::npos ? "/" : place.hostPath.substr(0, slash);
    place.inDirectory = ::stat(holder.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
    if (::stat(place.hostPath.c_str(), &status) != 0) return {std::move(place), DosError::none};
    place.exists = true;
    place.directory = S_ISDIR(status.st_mode);
    place.size = static_cast<std::uint64_t>(status.st_size);
    place.readable = ::access(place.hostPath.c_str(), place.directory ? R_OK | X_OK : R_OK) == 0;
    // A file with no write permission bit is read-only for every user, root included.
    place.writable = ::access(place.hostPath.c_str(), W_OK) == 0 && (place.directory || !modeIsReadOnly(status.st_mode));
    return {std::move(place), DosError::none};
}

SetupReport::DriveReport PosixFileSystem::driveReport() { return drives().report(); }

DosError PosixFileSystem::entryChangeRefusal(const std::string& name) {
    const auto mapped = mapName(name);
    if (!mapped.ok()) return mapped.error;
    const std::string path = mapped.value.hostPath();
    const std::size_t slash = path.find_last_of('/');
    const std::string holder = slash == 0 || slash == std::string::npos ? "/" : path.substr(0, slash);
    if (!isDirectory(holder)) return DosError::pathNotFound;
    if (::access(holder.c_str(), W_OK | X_OK) != 0) return dosErrorFromErrno(errno, HostOperation::create);
    return DosError::none;
}


std::string PosixConsole::inTerminalCharacters(std::string_view codePage437) const {
    if (!glyphs_) {
        glyphs_.emplace(environment_ != nullptr ? terminalCharacterSet(*environment_) : std::string("ANSI_X3.4-1968"));
    }
    std::string text;
    for (const char byte : codePage437) text += glyphs_->bytesFor(static_cast<std::uint8_t>(byte));
    return text;
}

}  // namespace glypher::platform
