// The walk behind "attrib /s" on every system that has threads: directories listed by
// several threads at once, their matching files handed back in the order of one
// depth-first walk. A system gives only how one directory is listed and what its
// subdirectories are listed from (a DirectoryLister and its WalkedDirectory).
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "interpreter_host.h"

namespace glypher::platform {

// A directory whose subdirectories wait to be listed, as the walk knows it: its place
// (its parent, its name and its rank there). Each system derives from it what the
// subdirectories are listed from: a descriptor, a path.
struct WalkedDirectory {
    WalkedDirectory() = default;
    WalkedDirectory(const WalkedDirectory&) = delete;
    WalkedDirectory& operator=(const WalkedDirectory&) = delete;
    // Lets go of the ancestors that no one else holds one after another, in a loop: a
    // chain as deep as a user may make one would otherwise be let go by one nested call
    // for each level, and overflow the stack.
    virtual ~WalkedDirectory();
    // Called once, when the last of its subdirectories has been listed (or passed
    // over): what it keeps for them may go now.
    virtual void subdirectoriesListed() {}

    std::shared_ptr<WalkedDirectory> up;  // nullptr for the start
    std::string name;                     // its name in up
    std::uint32_t rank = 0;               // among the subdirectories of up, by name
    std::atomic<std::size_t> unlisted{0};  // of its subdirectories
};

// One directory as a system lists it; the views stay valid until the lister's next
// listing.
struct DirectoryListing {
    struct File {
        std::string_view name;
        bool hidden = false;
        bool readOnly = false;
    };
    std::vector<File> files;                     // the matching regular files, by name (byte order)
    std::vector<std::string_view> subdirectories;  // by name; never a link, nor another volume
    // Where there are subdirectories: the directory as they are to be listed from.
    std::shared_ptr<WalkedDirectory> self;
};

// Lists directories for one thread of a walk.
class DirectoryLister {
public:
    enum class Listed {
        listed,
        passedOver,  // gone, unreadable, or no directory the walk enters: left out
        noHandle,    // no handle to be had for it, and none of the walk's own to give back
                     // but those other threads have in use
    };
    virtual ~DirectoryLister() = default;
    // Lists the subdirectory name of parent, or the walk's start where parent is
    // nullptr. Holds nothing of it on return but listing.self.
    virtual Listed list(WalkedDirectory* parent, std::string_view name, DirectoryListing& listing) = 0;
};

struct OrderedWalkRequest {
    std::string dosPrefix;   // the start's DOS path, ending in "\"
    unsigned threads = 1;    // the most worth starting (the processors, or fewer); 8 at most are
    std::function<std::unique_ptr<DirectoryLister>()> newLister;  // one for each thread
    // Starts a helper running its body, where a system places its threads better
    // than std::thread does; std::system_error where none can be started.
    std::function<std::thread(std::function<void()>)> startHelper{};
};

// Walks the tree from its start: a directory's files by name, then each of its
// subdirectories the same way, by name. Nothing (no list) when a directory could have
// no handle while no other thread was busy: a list with it left out could name the
// wrong file first. A thread that meets no handle while others are busy gives its
// work to them and stops; one that is the last busy, where another was busy while it
// listed, lists the directory again, as that thread has given back its handles by
// then. So nothing ever waits for a handle. Memory running out in any thread ends the
// walk and is thrown here once every helper has ended.
std::optional<std::vector<KeptMatchedFile>> walkInOrder(const OrderedWalkRequest& request);

}  // namespace glypher::platform
