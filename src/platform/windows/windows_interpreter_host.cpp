#include "windows_interpreter_host.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <iterator>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "dos_names.h"
#include "windows_console.h"
#include "windows_file_system.h"
#include "windows_handle.h"

namespace glypher::platform {

namespace {

// A file of ">", closed when the interpreter is done with it.
class OwnedFileOutput : public InterpreterOutput {
public:
    explicit OwnedFileOutput(ScopedHandle file) : file_(std::move(file)) {}
    void write(std::string_view bytes) override { writeAllTo(file_.get(), bytes); }

private:
    ScopedHandle file_;
};

std::string joinDos(const std::string& directory, std::string_view name) {
    std::string path = directory;
    if (path.empty() || path.back() != '\\') path += '\\';
    path += name;
    return path;
}

// FindFirstFileEx's faster forms, from Windows 7 on: no short names, and larger
// reads from the file system. Older systems refuse them (ERROR_INVALID_PARAMETER) and
// get the plain call. Spelled out here, since the headers of a build for Windows XP
// leave them out.
constexpr auto findExInfoBasic = static_cast<FINDEX_INFO_LEVELS>(1);
constexpr DWORD findFirstExLargeFetch = 2;

struct FoundEntry {
    std::string name;
    DWORD attributes = 0;
};

struct Listing {
    std::vector<FoundEntry> files;  // the matching files only
    std::vector<std::string> subdirectories;
};

// Reads directories for one walk; once the system has refused the faster forms of the
// search, the walk makes the plain call only.
class DirectoryLister {
public:
    explicit DirectoryLister(const std::string& namePattern) : namePattern_(namePattern) {}

    // The matching files and the subdirectories of one directory, each by name; empty
    // when it cannot be read. Reparse points (links, junctions, mounted volumes) are
    // never entered: the walk stays on its drive.
    Listing list(const std::string& directory, bool withSubdirectories) {
        Listing listing;
        WIN32_FIND_DATAA found{};
        const ScopedFindHandle search(findFirst(joinDos(directory, "*"), found));
        if (!search.valid()) return listing;
        do {
            const std::string_view name(found.cFileName);
            if (name == "." || name == "..") continue;
            if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
                if (matchesDosWildcard(namePattern_, name)) listing.files.push_back(FoundEntry{std::string(name), found.dwFileAttributes});
            } else if (withSubdirectories && (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
                listing.subdirectories.emplace_back(name);
            }
        } while (::FindNextFileA(search.get(), &found) != 0);
        std::sort(listing.files.begin(), listing.files.end(),
                  [](const FoundEntry& a, const FoundEntry& b) { return a.name < b.name; });
        std::sort(listing.subdirectories.begin(), listing.subdirectories.end());
        return listing;
    }

private:
    HANDLE findFirst(const std::string& pattern, WIN32_FIND_DATAA& found) {
        if (!plainOnly_) {
            const HANDLE search = ::FindFirstFileExA(pattern.c_str(), findExInfoBasic, &found, FindExSearchNameMatch,
                                                     nullptr, findFirstExLargeFetch);
            if (search != INVALID_HANDLE_VALUE || ::GetLastError() != ERROR_INVALID_PARAMETER) return search;
            plainOnly_ = true;
        }
        return ::FindFirstFileExA(pattern.c_str(), FindExInfoStandard, &found, FindExSearchNameMatch, nullptr, 0);
    }

    const std::string& namePattern_;
    std::atomic<bool> plainOnly_{false};
};

// The processors this process may run on.
unsigned usableProcessors() {
    DWORD_PTR process = 0;
    DWORD_PTR system = 0;
    if (::GetProcessAffinityMask(::GetCurrentProcess(), &process, &system) == 0) return 1;
    unsigned count = 0;
    for (; process != 0; process &= process - 1) ++count;
    return count;
}

// Walks a subtree with several threads that take directories from one shared stack.
// The matches of each directory are kept with the directory's place (its rank among
// its siblings at every depth), and sorted by it at the end into the order of a single
// depth-first walk: a directory's files by name, then its subdirectories by name.
class SharedWalk {
public:
    explicit SharedWalk(const std::string& namePattern)
        : lister_(namePattern), threadLimit_(std::clamp(usableProcessors(), 1u, 8u)) {}

    // Memory running out in any of the walk's threads ends the walk, and the first
    // such failure is thrown here, in the caller's thread, once every helper has ended.
    std::vector<KeptMatchedFile> run(const std::string& directory) {
        start_ = std::chrono::steady_clock::now();
        threads_.reserve(threadLimit_);  // starting a thread never has to grow the list
        stack_.push_back(Pending{directory, {}});
        work();
        for (std::thread& thread : threads_) thread.join();
        if (failure_) std::rethrow_exception(failure_);
        std::sort(batches_.begin(), batches_.end(), [](const Batch& a, const Batch& b) { return a.place < b.place; });
        std::vector<KeptMatchedFile> found;
        for (Batch& batch : batches_) std::move(batch.files.begin(), batch.files.end(), std::back_inserter(found));
        return found;
    }

private:
    struct Pending {
        std::string directory;
        std::vector<std::uint32_t> place;
    };
    struct Batch {
        std::vector<std::uint32_t> place;
        std::vector<KeptMatchedFile> files;
    };

    void work() {
        std::vector<Batch> batches;
        for (;;) {
            Pending next;
            {
                std::unique_lock lock(mutex_);
                ready_.wait(lock, [this] { return !stack_.empty() || busy_ == 0; });
                if (stack_.empty()) break;
                next = std::move(stack_.back());
                stack_.pop_back();
                ++busy_;
            }
            std::vector<std::string> subdirectories;
            try {
                Listing listing = lister_.list(next.directory, true);
                if (!listing.files.empty()) {
                    Batch batch{next.place, {}};
                    for (const FoundEntry& file : listing.files) {
                        batch.files.push_back(KeptMatchedFile{joinDos(next.directory, file.name),
                                                                (file.attributes & FILE_ATTRIBUTE_HIDDEN) != 0,
                                                                (file.attributes & FILE_ATTRIBUTE_READONLY) != 0});
                    }
                    batches.push_back(std::move(batch));
                }
                subdirectories = std::move(listing.subdirectories);
            } catch (...) {
                fail();
            }
            queue(next, subdirectories);
        }
        ready_.notify_all();
        std::lock_guard lock(mutex_);
        try {
            std::move(batches.begin(), batches.end(), std::back_inserter(batches_));
        } catch (...) {
            failLocked();
        }
    }

    // A step that threw (memory has run out) ends the walk: the first exception is kept
    // for run(), and what waits on the stack is dropped.
    void fail() noexcept {
        const std::lock_guard lock(mutex_);
        failLocked();
    }

    void failLocked() noexcept {
        if (!failure_) failure_ = std::current_exception();
        stack_.clear();
    }

    // Puts the subdirectories on the stack, the first by name on top, and starts a
    // helper for work that waits: for a long stack, or once the walk has run a while.
    void queue(const Pending& parent, const std::vector<std::string>& subdirectories) {
        bool wakeAll = subdirectories.size() > 1;
        {
            std::lock_guard lock(mutex_);
            try {
                for (std::size_t i = subdirectories.size(); i-- > 0 && !failure_;) {
                    Pending child{joinDos(parent.directory, subdirectories[i]), parent.place};
                    child.place.push_back(static_cast<std::uint32_t>(i));
                    stack_.push_back(std::move(child));
                }
                constexpr std::size_t longStack = 32;
                constexpr auto helperDelay = std::chrono::milliseconds(1);
                if (stack_.size() > 1 && threads_.size() + 1 < threadLimit_ &&
                    (stack_.size() >= longStack || std::chrono::steady_clock::now() - start_ >= helperDelay)) {
                    try {
                        threads_.emplace_back([this] { work(); });
                    } catch (const std::system_error&) {
                        // fewer helpers: the walk is only slower
                    }
                }
            } catch (...) {
                failLocked();
            }
            --busy_;
            wakeAll = wakeAll || (busy_ == 0 && stack_.empty());  // the walk is done
        }
        if (wakeAll) {
            ready_.notify_all();
        } else if (!subdirectories.empty()) {
            ready_.notify_one();
        }
    }

    DirectoryLister lister_;
    const unsigned threadLimit_;
    std::chrono::steady_clock::time_point start_;
    std::mutex mutex_;
    std::condition_variable ready_;
    std::vector<Pending> stack_;
    std::size_t busy_ = 0;
    std::vector<std::thread> threads_;  // started under mutex_, joined once the walk is done
    std::vector<Batch> batches_;
    std::exception_ptr failure_;  // the first exception of any thread, under mutex_
};

}  // namespace

void HandleInterpreterOutput::write(std::string_view bytes) { writeAllTo(handle_, bytes); }

std::optional<std::string> WindowsInterpreterHost::currentDirectory() const {
    std::string directory(MAX_PATH, '\0');
    const DWORD length = ::GetCurrentDirectoryA(static_cast<DWORD>(directory.size()), directory.data());
    if (length == 0 || length >= directory.size()) return std::nullopt;
    directory.resize(length);
    return directory;
}

DosError WindowsInterpreterHost::walkMatchingFiles(const std::string& directory, const std::string& namePattern,
                                                   bool subtree, const MatchedFileVisitor& visit) const {
    // "X:" is the current directory of drive X, as "." is that of the current drive.
    const auto full = fullPathName(directory.empty() ? std::string(".") : directory);
    if (!full.ok()) return DosError::none;
    const DWORD attributes = ::GetFileAttributesA(full.value.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) return DosError::none;
    if (!subtree) {
        for (const FoundEntry& file : DirectoryLister(namePattern).list(full.value, false).files) {
            const std::string path = joinDos(full.value, file.name);
            visit(MatchedFile{path, (file.attributes & FILE_ATTRIBUTE_HIDDEN) != 0,
                              (file.attributes & FILE_ATTRIBUTE_READONLY) != 0});
        }
        return DosError::none;
    }
    for (const KeptMatchedFile& file : SharedWalk(namePattern).run(full.value)) {
        visit(file.view());
    }
    return DosError::none;
}

// The target must be (or become) an ordinary writable file that is no reparse point.
std::unique_ptr<InterpreterOutput> WindowsInterpreterHost::createOutputFile(const std::string& name) {
    if (name.empty()) return nullptr;
    const DWORD attributes = ::GetFileAttributesA(name.c_str());
    constexpr DWORD refused = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_REPARSE_POINT;
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & refused) != 0) return nullptr;
    ScopedHandle file(::CreateFileA(name.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                    CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!file.valid()) return nullptr;
    if (::GetFileType(file.get()) != FILE_TYPE_DISK) return nullptr;  // CON, NUL and the like
    return std::make_unique<OwnedFileOutput>(std::move(file));
}

}  // namespace glypher::platform
