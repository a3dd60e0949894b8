#include "held_back_file_system.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "command_interpreter.h"
#include "dos_names.h"

namespace glypher {

using platform::DosError;
using platform::FileSystem;
using platform::Result;

HeldBackFileSystem::HeldBackFileSystem(platform::FileSystem& disk, platform::SetupReport& report, bool namesInAnyCase)
    : disk_(disk), report_(report), namesInAnyCase_(namesInAnyCase) {}

std::optional<std::string> HeldBackFileSystem::keyOf(const std::string& name) {
    const auto place = report_.hostPlace(name);
    if (!place.ok()) return std::nullopt;
    if (!namesInAnyCase_) return place.value.hostPath;
    // Where any spelling names the file, the key is its directory in capitals and its
    // name as the disk spells it: a drive that wine maps onto host files may still
    // hold case twins, each a file of its own.
    const std::string& path = place.value.hostPath;
    const std::size_t cut = path.find_last_of("\\/") + 1;
    std::string last = path.substr(cut);
    if (const auto found = disk_.findFiles(name); found.ok() && found.value.size() == 1) {
        const std::string& listed = found.value.front();
        last = listed.substr(listed.find_last_of("\\/:") + 1);
    }
    return platform::upperAscii(path.substr(0, cut)) + last;
}

HeldBackFileSystem::OpenFile* HeldBackFileSystem::openFile(Handle handle) {
    const auto found = open_.find(handle);
    return found == open_.end() ? nullptr : &found->second;
}

FileSystem::Handle HeldBackFileSystem::adopt(OpenFile file) {
    const Handle handle = nextHandle_++;
    open_.emplace(handle, std::move(file));
    return handle;
}

Result<FileSystem::Handle> HeldBackFileSystem::record(Step step, Result<Handle> result) {
    step.error = result.error;
    steps_.push_back(std::move(step));
    return result;
}

Result<FileSystem::Handle> HeldBackFileSystem::open(const std::string& name, Access access) {
    const Step step{Step::Kind::open, name, access};
    const auto key = keyOf(name);
    if (!key) return record(step, disk_.open(name, access));
    if (const auto held = held_.find(*key); held != held_.end()) {
        if (!held->second.exists) return record(step, {-1, DosError::fileNotFound});
        return record(step, {adopt(OpenFile{*key, std::nullopt, 0, access}), DosError::none});
    }
    const auto opened = disk_.open(name, access);
    if (!opened.ok()) return record(step, opened);
    names_.emplace(*key, name);
    return record(step, {adopt(OpenFile{*key, opened.value, 0, access}), DosError::none});
}

Result<FileSystem::Handle> HeldBackFileSystem::create(const std::string& name) {
    const Step step{Step::Kind::create, name};
    const auto key = keyOf(name);
    if (!key) return record(step, {-1, report_.hostPlace(name).error});
    if (const auto held = held_.find(*key); held != held_.end()) {
        if (held->second.exists) return record(step, {-1, DosError::accessDenied});
    } else {
        const auto info = disk_.stat(name);
        if (!info.ok()) return record(step, {-1, info.error});
        if (info.value.exists) return record(step, {-1, DosError::accessDenied});
        if (const DosError refusal = report_.entryChangeRefusal(name); refusal != DosError::none) {
            return record(step, {-1, refusal});
        }
    }
    held_[*key] = HeldFile{true, {}};
    names_.emplace(*key, name);
    return record(step, {adopt(OpenFile{*key, std::nullopt, 0, Access::readWrite}), DosError::none});
}

DosError HeldBackFileSystem::close(Handle handle) {
    const auto found = open_.find(handle);
    if (found == open_.end()) return DosError::deviceIoError;
    DosError closed = DosError::none;
    if (found->second.diskHandle) closed = disk_.close(*found->second.diskHandle);
    open_.erase(found);
    return closed;
}

DosError HeldBackFileSystem::seek(Handle handle, std::uint32_t offset) {
    OpenFile* const file = openFile(handle);
    if (file == nullptr) return DosError::deviceIoError;
    file->position = offset;
    return DosError::none;
}

Result<std::size_t> HeldBackFileSystem::read(Handle handle, std::uint8_t* buffer, std::size_t size) {
    OpenFile* const file = openFile(handle);
    if (file == nullptr) return {0, DosError::deviceIoError};
    if (file->diskHandle) {
        if (const DosError moved = disk_.seek(*file->diskHandle, static_cast<std::uint32_t>(file->position));
            moved != DosError::none) {
            return {0, moved};
        }
        const auto count = disk_.read(*file->diskHandle, buffer, size);
        if (count.ok()) file->position += count.value;
        return count;
    }
    if (file->access == Access::writeOnly) return {0, DosError::accessDenied};
    const std::string& bytes = held_[file->key].bytes;
    if (file->position >= bytes.size()) return {0, DosError::none};
    const std::size_t count = std::min(size, static_cast<std::size_t>(bytes.size() - file->position));
    std::memcpy(buffer, bytes.data() + file->position, count);
    file->position += count;
    return {count, DosError::none};
}

DosError HeldBackFileSystem::holdBytes(OpenFile& file, const std::string& name) {
    if (!file.diskHandle) return DosError::none;
    // A handle opened for writing alone cannot read: the bytes come through one of their own.
    const bool ownHandle = file.access == Access::writeOnly;
    Handle reader = *file.diskHandle;
    if (ownHandle) {
        const auto opened = disk_.open(name, Access::readOnly);
        if (!opened.ok()) return opened.error;
        reader = opened.value;
    }
    std::string bytes;
    DosError failure = disk_.seek(reader, 0);
    std::uint8_t block[4096];
    while (failure == DosError::none) {
        const auto count = disk_.read(reader, block, sizeof block);
        if (!count.ok()) failure = count.error;
        if (!count.ok() || count.value == 0) break;
        bytes.append(reinterpret_cast<const char*>(block), count.value);
    }
    if (ownHandle) disk_.close(reader);
    if (failure != DosError::none) return failure;
    disk_.close(*file.diskHandle);
    file.diskHandle.reset();
    held_[file.key] = HeldFile{true, std::move(bytes)};
    return DosError::none;
}

Result<std::size_t> HeldBackFileSystem::write(Handle handle, const std::uint8_t* buffer, std::size_t size) {
    OpenFile* const file = openFile(handle);
    if (file == nullptr) return {0, DosError::deviceIoError};
    Step step{Step::Kind::write, names_[file->key], Access::readWrite, file->position, size};
    DosError failure = file->access == Access::readOnly ? DosError::accessDenied : holdBytes(*file, step.name);
    if (failure == DosError::none) {
        std::string& bytes = held_[file->key].bytes;
        // A write past the end grows the file; the gap reads as zero bytes.
        if (bytes.size() < file->position + size) bytes.resize(static_cast<std::size_t>(file->position + size), '\0');
        std::memcpy(bytes.data() + file->position, buffer, size);
        file->position += size;
    }
    step.error = failure;
    steps_.push_back(std::move(step));
    return {failure == DosError::none ? size : 0, failure};
}

Result<std::uint64_t> HeldBackFileSystem::size(Handle handle) {
    OpenFile* const file = openFile(handle);
    if (file == nullptr) return {0, DosError::deviceIoError};
    if (file->diskHandle) return disk_.size(*file->diskHandle);
    return {held_[file->key].bytes.size(), DosError::none};
}

DosError HeldBackFileSystem::remove(const std::string& name) {
    Step step{Step::Kind::remove, name};
    const auto key = keyOf(name);
    DosError failure = DosError::none;
    if (!key) {
        failure = DosError::badName;
    } else if (const auto held = held_.find(*key); held != held_.end()) {
        if (!held->second.exists) failure = DosError::fileNotFound;
    } else if (const auto info = disk_.stat(name); !info.ok()) {
        failure = info.error;
    } else if (!info.value.exists) {
        failure = DosError::fileNotFound;
    } else if (info.value.directory || info.value.readOnly) {
        failure = DosError::accessDenied;
    } else {
        failure = report_.entryChangeRefusal(name);
    }
    if (failure == DosError::none) {
        held_[*key] = HeldFile{false, {}};
        std::erase_if(made_, [&](const auto& made) { return made.first == *key; });
    }
    step.error = failure;
    steps_.push_back(std::move(step));
    return failure;
}

Result<FileSystem::Handle> HeldBackFileSystem::createMade(const std::string& name, MadeFileEnd end) {
    const auto created = create(name);
    if (created.ok()) {
        if (const auto key = keyOf(name)) made_.emplace_back(*key, end);
    }
    return created;
}

void HeldBackFileSystem::removeMadeFiles() {
    constexpr char endOfText = 26;
    for (const auto& [key, end] : made_) {
        const auto held = held_.find(key);
        if (held == held_.end() || !held->second.exists) continue;
        const std::string& bytes = held->second.bytes;
        if (end == MadeFileEnd::removedWhileEmpty && !bytes.empty() && bytes.front() != endOfText) continue;
        held->second = HeldFile{false, {}};
    }
    made_.clear();
}

Result<std::vector<std::string>> HeldBackFileSystem::findFiles(const std::string& pattern) {
    auto found = disk_.findFiles(pattern);
    if (!found.ok() && found.error != DosError::fileNotFound) return found;
    std::vector<std::string> names = found.ok() ? std::move(found.value) : std::vector<std::string>{};
    std::erase_if(names, [this](const std::string& listed) { return deletedByTheRun(listed); });
    // The files the run made in the pattern's directory, in the pattern's spelling.
    const platform::PatternName split = platform::splitPattern(pattern);
    // The full path of a name in that directory, less the name.
    const auto inDirectory = keyOf(split.directory + "X");
    for (const auto& [key, file] : held_) {
        if (!file.exists || !inDirectory) continue;
        const std::string folder = inDirectory->substr(0, inDirectory->size() - 1);
        if (!key.starts_with(folder) || key.find_first_of("\\/", folder.size()) != std::string::npos) continue;
        const std::string last = names_[key].substr(names_[key].find_last_of("\\:/") + 1);
        if (!platform::matchesDosWildcard(split.last, last)) continue;
        const std::string listed = split.directory + last;
        const bool there = std::any_of(names.begin(), names.end(), [&](const std::string& name) {
            return platform::equalIgnoringCase(name, listed);
        });
        if (!there) names.push_back(listed);
    }
    if (names.empty()) return {{}, DosError::fileNotFound};
    return {std::move(names), DosError::none};
}

Result<FileSystem::FileInfo> HeldBackFileSystem::stat(const std::string& name) {
    if (const auto key = keyOf(name)) {
        if (const auto held = held_.find(*key); held != held_.end()) {
            return {FileInfo{held->second.exists, false, false}, DosError::none};
        }
    }
    return disk_.stat(name);
}

Result<std::string> HeldBackFileSystem::fullPath(const std::string& name) { return disk_.fullPath(name); }

bool HeldBackFileSystem::replaceContents(const std::string& name, std::string bytes) {
    Step step{Step::Kind::redirect, name, Access::writeOnly, 0, bytes.size()};
    const auto key = keyOf(name);
    bool stands = false;
    if (key) {
        if (const auto held = held_.find(*key); held != held_.end()) {
            stands = held->second.exists;
        } else if (const auto info = disk_.stat(name); info.ok()) {
            stands = info.value.exists && !info.value.directory && !info.value.readOnly;
        }
    }
    if (stands) {
        held_[*key] = HeldFile{true, std::move(bytes)};
        names_.emplace(*key, name);
    } else {
        step.error = DosError::accessDenied;
    }
    steps_.push_back(std::move(step));
    return stands;
}

bool HeldBackFileSystem::deletedByTheRun(const std::string& name) {
    const auto key = keyOf(name);
    if (!key) return false;
    const auto held = held_.find(*key);
    return held != held_.end() && !held->second.exists;
}

Result<platform::ChildPrograms::Outcome> HeldBackChildPrograms::run(const std::string& program,
                                                                   const std::string& tail, bool captureConsole) {
    commands_.push_back(tail.starts_with("/C ") ? tail.substr(3) : tail);
    const platform::Redirected parts = platform::splitRedirection(tail);
    // Captured in every case: nothing of a child reaches the terminal beside the explanation.
    auto outcome = inner_.run(program, parts.target ? parts.command : tail, true);
    files_.noteCommand(commands_.back(), outcome.error);
    if (!outcome.ok()) return outcome;
    if (!parts.target) {
        if (!captureConsole) outcome.value.consoleOutput.clear();
        return outcome;
    }
    // What a listing names of the files the run deleted is gone from the held-back disk.
    std::string kept;
    std::size_t at = 0;
    const std::string& output = outcome.value.consoleOutput;
    while (at < output.size()) {
        std::size_t end = output.find('\n', at);
        end = end == std::string::npos ? output.size() : end + 1;
        std::string_view line = std::string_view(output).substr(at, end - at);
        at = end;
        std::string_view path = line;
        while (!path.empty() && (path.back() == '\r' || path.back() == '\n')) path.remove_suffix(1);
        const std::size_t start = path.find(":\\");
        if (start != std::string_view::npos && start > 0 &&
            files_.deletedByTheRun(std::string(path.substr(start - 1)))) {
            continue;
        }
        kept.append(line);
    }
    if (!files_.replaceContents(*parts.target, std::move(kept))) {
        outcome.value.exitCode = 1;
    }
    outcome.value.consoleOutput.clear();
    return outcome;
}

}  // namespace glypher
