// The files a run made for itself, kept by their host paths in storage fixed with the
// record, so that any end of the run removes them: after a call that failed for good
// (the working directory gone, a read that keeps failing), when memory has run out, and
// from a signal handler, which may only read this storage: no lookup, no allocation, no lock.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstring>
#include <optional>
#include <string_view>

#include "platform.h"

namespace glypher::platform {

template <std::size_t longestPath>
class MadeFileRecord {
public:
    using End = FileSystem::MadeFileEnd;
    // A run makes at most a few files at a time: the presence test's empty file and the
    // search's two listings, each removed again before the next pass.
    static constexpr std::size_t capacity = 16;

    MadeFileRecord() = default;
    MadeFileRecord(const MadeFileRecord&) = delete;
    MadeFileRecord& operator=(const MadeFileRecord&) = delete;

    // Notes the host path before its file is made. Nothing when the record is full or the
    // path longer than it holds.
    std::optional<std::size_t> note(std::string_view hostPath, End end) {
        if (hostPath.size() > longestPath) return std::nullopt;
        for (std::size_t entry = 0; entry < capacity; ++entry) {
            if (states_[entry].load() != unused) continue;
            std::memcpy(paths_[entry], hostPath.data(), hostPath.size());
            paths_[entry][hostPath.size()] = '\0';
            ends_[entry] = end;
            states_[entry].store(noted);
            return entry;
        }
        return std::nullopt;
    }
    // The file is made: from now on every end of the run removes it.
    void made(std::size_t entry) { states_[entry].store(madeFile); }
    // The note goes: the file was not made after all.
    void drop(std::size_t entry) { states_[entry].store(unused); }
    // The run has removed the file at this host path itself: it is not removed again.
    void forget(std::string_view hostPath) {
        for (std::size_t entry = 0; entry < capacity; ++entry) {
            if (states_[entry].load() == madeFile && hostPath == paths_[entry]) states_[entry].store(unused);
        }
    }
    // Makes the file with make(), a create that gives a Result<FileSystem::Handle>,
    // between noting its host path and marking it made; the caller holds back whatever
    // reads the record meanwhile (a signal). Fails with badName for a path longer than
    // the record holds and tooManyOpenFiles when it is full.
    template <typename Make>
    Result<FileSystem::Handle> noteWhileMaking(std::string_view hostPath, End end, Make&& make) {
        if (hostPath.size() > longestPath) return {-1, DosError::badName};
        const auto entry = note(hostPath, end);
        if (!entry) return {-1, DosError::tooManyOpenFiles};
        // The note goes unless the making gives a file, also when make() does not return
        // (memory running out is thrown where the build has exceptions).
        struct DropUnlessMade {
            MadeFileRecord& record;
            std::size_t entry;
            bool made = false;
            ~DropUnlessMade() {
                if (!made) record.drop(entry);
            }
        } settle{*this, *entry};
        Result<FileSystem::Handle> made = make();
        if (made.ok()) {
            this->made(*entry);
            settle.made = true;
        }
        return made;
    }
    // Calls remove(hostPath, end) for each file made and not forgotten; reads the storage only.
    template <typename Remove>
    void forEachMade(Remove&& remove) const {
        for (std::size_t entry = 0; entry < capacity; ++entry) {
            if (states_[entry].load() == madeFile) remove(static_cast<const char*>(paths_[entry]), ends_[entry]);
        }
    }
    void clear() {
        for (auto& state : states_) state.store(unused);
    }

private:
    enum State : int { unused, noted, madeFile };

public:
    using StateWord = std::atomic<int>;

private:
    // Only loaded and stored, never changed in place, so that a signal handler may read
    // them where the system has signals (it checks that they take no lock).
    std::array<StateWord, capacity> states_{};
    std::array<End, capacity> ends_{};
    // Only the entries noted are read; the rest is never touched, so the pages stay unused.
    char paths_[capacity][longestPath + 1];
};

}  // namespace glypher::platform
