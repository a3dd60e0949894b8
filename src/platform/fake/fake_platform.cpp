#include "fake_platform.h"

#include "command_interpreter.h"
#include "command_tail_end.h"
#include "dos_names.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <limits>
#include <stdexcept>
#include <utility>

namespace glypher::platform {

std::string FakeEnvironment::entry(std::size_t n) const {
    if (n == 0 || n > entries.size()) return {};
    return entries[n - 1];
}

FakeCommandLine FakeCommandLine::startedWith(const std::vector<std::string>& arguments) {
    std::string joined;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        if (i > 0) joined += ' ';
        joined += arguments[i];
    }
    FakeCommandLine commandLine;
    commandLine.tail = tailUpToItsEnd(joined);
    return commandLine;
}

TimeOfDay FakeClock::timeOfDay() {
    const std::size_t index = std::min(readCount, readings.size() - 1);
    ++readCount;
    return readings[index];
}

namespace {


const char* accessName(FileSystem::Access access) {
    switch (access) {
        case FileSystem::Access::readOnly: return "readOnly";
        case FileSystem::Access::writeOnly: return "writeOnly";
        case FileSystem::Access::readWrite: return "readWrite";
    }
    return "";
}

}  // namespace

struct FakeFileSystem::Impl {
    struct Node {
        bool directory = false;
        bool readOnly = false;
        bool hidden = false;
        bool system = false;
        bool device = false;  // no file: a FIFO, a socket or a device
        std::string data;
        std::map<std::string, std::shared_ptr<Node>> children;  // by name as spelled
    };
    using NodePtr = std::shared_ptr<Node>;

    // A name taken apart: its drive and the directories and name below the root, as
    // spelled, with relative names already put below the current directory.
    struct Parsed {
        char drive = 'C';
        std::vector<std::string> components;
        std::string full() const { return fullDosName(drive, components); }
        std::string key() const { return upperAscii(full()); }
    };

    struct Found {
        DosError error = DosError::none;
        NodePtr parent;  // null for a drive's root
        NodePtr node;    // null when nothing stands under the name
        std::string name;
        bool ok() const { return error == DosError::none; }
    };

    struct OpenFile {
        NodePtr node;
        Access access = Access::readOnly;
        std::size_t position = 0;
        std::string key;
    };

    std::map<char, NodePtr> drives;
    char currentDrive = 'C';
    std::vector<std::string> currentDirectory;
    std::map<Handle, OpenFile> handles;
    Handle nextHandle = 5;
    std::map<std::pair<std::string, HostOperation>, DosError> failures;
    std::map<std::pair<std::string, Access>, DosError> openFailures;
    std::map<std::pair<std::string, HostOperation>, std::exception_ptr> exceptions;
    std::size_t freeSpace = std::numeric_limits<std::size_t>::max();
    std::map<Handle, std::string> locks;   // "NAME offset", by the lock's handle
    std::set<std::string> lockedElsewhere;  // "NAME offset"
    // The files createMade made and remove has not taken away, by their names as made.
    std::vector<std::pair<std::string, MadeFileEnd>> made;

    Parsed parse(std::string_view name) const {
        const DosName split = splitDosName(name);
        Parsed parsed;
        parsed.drive = split.drive.value_or(currentDrive);
        if (!split.absolute && parsed.drive == currentDrive) parsed.components = currentDirectory;
        enterParts(parsed.components, split.parts);
        return parsed;
    }

    // The entry a name finds: its exact spelling, else the first in byte order that
    // differs only in the case of a to z.
    static auto entryFor(const Node& directory, const std::string& name) {
        const auto exact = directory.children.find(name);
        if (exact != directory.children.end()) return exact;
        return std::find_if(directory.children.begin(), directory.children.end(),
                            [&name](const auto& entry) { return equalIgnoringCase(entry.first, name); });
    }

    static NodePtr child(const Node& directory, const std::string& name) {
        const auto entry = entryFor(directory, name);
        return entry == directory.children.end() ? nullptr : entry->second;
    }

    Found find(const Parsed& parsed) const {
        Found found;
        const auto drive = drives.find(parsed.drive);
        if (drive == drives.end()) {
            found.error = DosError::unknownUnit;
            return found;
        }
        NodePtr directory = drive->second;
        if (parsed.components.empty()) {
            found.node = directory;
            return found;
        }
        for (std::size_t i = 0; i + 1 < parsed.components.size(); ++i) {
            directory = child(*directory, parsed.components[i]);
            if (!directory || !directory->directory) {
                found.error = DosError::pathNotFound;
                return found;
            }
        }
        found.parent = directory;
        found.name = parsed.components.back();
        found.node = child(*directory, found.name);
        return found;
    }

    DosError injected(const std::string& key, HostOperation operation) const {
        if (const auto thrown = exceptions.find({key, operation}); thrown != exceptions.end()) {
            std::rethrow_exception(thrown->second);
        }
        const auto failure = failures.find({key, operation});
        return failure == failures.end() ? DosError::none : failure->second;
    }

    Handle addHandle(NodePtr node, Access access, std::string key) {
        const Handle handle = nextHandle++;
        handles[handle] = OpenFile{std::move(node), access, 0, std::move(key)};
        return handle;
    }

    static std::size_t bytesBelow(const Node& node) {
        std::size_t total = node.data.size();
        for (const auto& entry : node.children) total += bytesBelow(*entry.second);
        return total;
    }

    std::size_t bytesUsed() const {
        std::size_t total = 0;
        for (const auto& drive : drives) total += bytesBelow(*drive.second);
        return total;
    }

    // Makes the directories of the path (and the drive), returning the last one.
    NodePtr makeDirectories(const Parsed& parsed, std::size_t count) {
        NodePtr& root = drives[parsed.drive];
        if (!root) {
            root = std::make_shared<Node>();
            root->directory = true;
        }
        NodePtr directory = root;
        for (std::size_t i = 0; i < count; ++i) {
            NodePtr next = child(*directory, parsed.components[i]);
            if (!next) {
                next = std::make_shared<Node>();
                next->directory = true;
                directory->children[parsed.components[i]] = next;
            } else if (!next->directory) {
                throw std::logic_error("fake file system: a file stands in the path " + parsed.full());
            }
            directory = next;
        }
        return directory;
    }

    NodePtr existing(const std::string& path) const {
        const Found found = find(parse(path));
        if (!found.ok() || !found.node) {
            throw std::logic_error("fake file system: nothing stands under " + path);
        }
        return found.node;
    }

    static void collectFiles(const Node& directory, const std::string& prefix,
                             std::vector<std::string>& out) {
        for (const auto& [name, node] : directory.children) {
            if (node->directory) {
                collectFiles(*node, prefix + name + "\\", out);
            } else if (!node->device) {
                out.push_back(prefix + name);
            }
        }
    }
};


FakeFileSystem::FakeFileSystem(std::string currentDirectory) : impl_(std::make_unique<Impl>()) {
    // Parsed from the root of drive C: unless the name gives its own drive.
    const Impl::Parsed parsed = impl_->parse(currentDirectory);
    impl_->currentDrive = parsed.drive;
    impl_->currentDirectory = parsed.components;
    impl_->makeDirectories(parsed, parsed.components.size());
}

Result<FileSystem::Handle> FakeFileSystem::open(const std::string& name, Access access) {
    const Impl::Parsed parsed = impl_->parse(name);
    log.push_back("open " + parsed.key() + " " + accessName(access));
    if (const DosError failure = impl_->injected(parsed.key(), HostOperation::open);
        failure != DosError::none) {
        return {0, failure};
    }
    if (const auto failure = impl_->openFailures.find({parsed.key(), access});
        failure != impl_->openFailures.end()) {
        return {0, failure->second};
    }
    const Impl::Found found = impl_->find(parsed);
    if (!found.ok()) return {0, found.error};
    if (!found.node) return {0, DosError::fileNotFound};
    if (found.node->directory || found.node->device) return {0, DosError::accessDenied};
    if (found.node->readOnly && access != Access::readOnly) return {0, DosError::accessDenied};
    return {impl_->addHandle(found.node, access, parsed.key()), DosError::none};
}

Result<FileSystem::Handle> FakeFileSystem::create(const std::string& name) {
    const Impl::Parsed parsed = impl_->parse(name);
    log.push_back("create " + parsed.key());
    if (const DosError failure = impl_->injected(parsed.key(), HostOperation::create);
        failure != DosError::none) {
        return {0, failure};
    }
    const Impl::Found found = impl_->find(parsed);
    if (!found.ok()) return {0, found.error};
    if (found.node) return {0, DosError::accessDenied};
    auto node = std::make_shared<Impl::Node>();
    found.parent->children[found.name] = node;
    return {impl_->addHandle(node, Access::readWrite, parsed.key()), DosError::none};
}

Result<FileSystem::Handle> FakeFileSystem::createMade(const std::string& name, MadeFileEnd end) {
    const auto created = create(name);
    if (created.ok()) impl_->made.emplace_back(impl_->parse(name).full(), end);
    return created;
}

void FakeFileSystem::removeMadeFiles() {
    const auto made = std::move(impl_->made);
    impl_->made.clear();
    for (const auto& [name, end] : made) {
        const Impl::Found found = impl_->find(impl_->parse(name));
        if (!found.ok() || !found.node || found.node->directory || found.node->readOnly) continue;
        const std::string& data = found.node->data;
        if (end == MadeFileEnd::removedWhileEmpty && !data.empty() && data[0] != '\x1a') continue;
        remove(name);
    }
}

DosError FakeFileSystem::close(Handle handle) {
    const auto open = impl_->handles.find(handle);
    if (open == impl_->handles.end()) return DosError::accessDenied;
    const DosError failure = impl_->injected(open->second.key, HostOperation::close);
    impl_->handles.erase(open);
    return failure;
}

DosError FakeFileSystem::seek(Handle handle, std::uint32_t offset) {
    const auto open = impl_->handles.find(handle);
    if (open == impl_->handles.end()) return DosError::accessDenied;
    if (const DosError failure = impl_->injected(open->second.key, HostOperation::seek);
        failure != DosError::none) {
        return failure;
    }
    open->second.position = offset;
    return DosError::none;
}

Result<std::size_t> FakeFileSystem::read(Handle handle, std::uint8_t* buffer, std::size_t size) {
    const auto open = impl_->handles.find(handle);
    if (open == impl_->handles.end()) return {0, DosError::accessDenied};
    Impl::OpenFile& file = open->second;
    if (const DosError failure = impl_->injected(file.key, HostOperation::read);
        failure != DosError::none) {
        return {0, failure};
    }
    if (file.access == Access::writeOnly) return {0, DosError::accessDenied};
    const std::string& data = file.node->data;
    const std::size_t count = file.position < data.size() ? std::min(size, data.size() - file.position) : 0;
    if (count > 0) std::memcpy(buffer, data.data() + file.position, count);
    file.position += count;
    return {count, DosError::none};
}

Result<std::uint64_t> FakeFileSystem::size(Handle handle) {
    const auto open = impl_->handles.find(handle);
    if (open == impl_->handles.end()) return {0, DosError::accessDenied};
    if (const DosError failure = impl_->injected(open->second.key, HostOperation::size);
        failure != DosError::none) {
        return {0, failure};
    }
    return {open->second.node->data.size(), DosError::none};
}

Result<std::size_t> FakeFileSystem::write(Handle handle, const std::uint8_t* buffer, std::size_t size) {
    const auto open = impl_->handles.find(handle);
    if (open == impl_->handles.end()) return {0, DosError::accessDenied};
    Impl::OpenFile& file = open->second;
    if (const DosError failure = impl_->injected(file.key, HostOperation::write);
        failure != DosError::none) {
        return {0, failure};
    }
    if (file.access == Access::readOnly) return {0, DosError::accessDenied};
    std::string& data = file.node->data;
    const std::size_t used = impl_->bytesUsed();
    const std::size_t room = impl_->freeSpace > used ? impl_->freeSpace - used : 0;
    // The file may grow by at most the room left; what does not fit is not taken.
    const std::size_t limit = data.size() + std::min(room, std::numeric_limits<std::size_t>::max() - data.size());
    std::size_t count = size;
    if (file.position >= limit) {
        count = 0;
    } else if (limit - file.position < size) {
        count = limit - file.position;
    }
    if (count > 0) {
        if (data.size() < file.position + count) data.resize(file.position + count, '\0');
        std::memcpy(data.data() + file.position, buffer, count);
    }
    file.position += count;
    return {count, DosError::none};
}

DosError FakeFileSystem::remove(const std::string& name) {
    const Impl::Parsed parsed = impl_->parse(name);
    log.push_back("remove " + parsed.key());
    if (const DosError failure = impl_->injected(parsed.key(), HostOperation::remove);
        failure != DosError::none) {
        return failure;
    }
    const Impl::Found found = impl_->find(parsed);
    if (!found.ok()) return found.error;
    if (!found.node) return DosError::fileNotFound;
    if (found.node->directory || found.node->readOnly) return DosError::accessDenied;
    found.parent->children.erase(Impl::entryFor(*found.parent, found.name));
    std::erase_if(impl_->made, [&](const auto& made) { return upperAscii(made.first) == parsed.key(); });
    return DosError::none;
}

Result<std::vector<std::string>> FakeFileSystem::findFiles(const std::string& pattern) {
    const Impl::Parsed parsed = impl_->parse(pattern);
    if (const DosError failure = impl_->injected(parsed.key(), HostOperation::find);
        failure != DosError::none) {
        return {{}, failure};
    }
    const Impl::Found found = impl_->find(parsed);
    if (!found.ok()) return {{}, found.error};
    if (!found.parent) return {{}, DosError::fileNotFound};

    // Each match is reported under the pattern's own directory part.
    const std::string directoryPart = splitPattern(pattern).directory;
    std::vector<std::string> matches;
    for (const auto& [name, node] : found.parent->children) {
        // A name beginning with "." is hidden, as it is on the host.
        if (node->directory || node->device || node->hidden || node->system || name.starts_with('.')) continue;
        if (matchesDosWildcard(found.name, name)) matches.push_back(directoryPart + name);
    }
    if (matches.empty()) return {{}, DosError::fileNotFound};
    return {matches, DosError::none};
}

Result<FileSystem::FileInfo> FakeFileSystem::stat(const std::string& name) {
    const Impl::Parsed parsed = impl_->parse(name);
    if (const DosError failure = impl_->injected(parsed.key(), HostOperation::stat);
        failure != DosError::none) {
        return {{}, failure};
    }
    const Impl::Found found = impl_->find(parsed);
    if (!found.ok()) return {{}, found.error};
    if (!found.node) return {FileInfo{}, DosError::none};
    return {FileInfo{true, found.node->directory, found.node->readOnly}, DosError::none};
}

Result<std::string> FakeFileSystem::fullPath(const std::string& name) {
    const Impl::Parsed parsed = impl_->parse(name);
    if (const DosError failure = impl_->injected(parsed.key(), HostOperation::currentDirectory);
        failure != DosError::none) {
        return {{}, failure};
    }
    if (impl_->drives.count(parsed.drive) == 0) return {{}, DosError::unknownUnit};
    return {parsed.full(), DosError::none};
}

// The fake's host is the DOS tree itself: the host path is the full DOS path.
Result<SetupReport::HostPlace> FakeFileSystem::hostPlace(const std::string& name) {
    const Impl::Parsed parsed = impl_->parse(name);
    if (impl_->drives.count(parsed.drive) == 0) return {{}, DosError::unknownUnit};
    HostPlace place;
    place.hostPath = parsed.full();
    const Impl::Found found = impl_->find(parsed);
    place.inDirectory = found.ok();
    if (found.ok() && found.node) {
        place.exists = true;
        place.directory = found.node->directory;
        place.readable = true;
        place.writable = !found.node->readOnly;
        place.size = found.node->data.size();
    }
    return {std::move(place), DosError::none};
}

DosError FakeFileSystem::entryChangeRefusal(const std::string& name) {
    const auto place = hostPlace(name);
    if (!place.ok()) return place.error;
    return place.value.inDirectory ? DosError::none : DosError::pathNotFound;
}

SetupReport::DriveReport FakeFileSystem::driveReport() {
    DriveReport report;
    report.currentDrive = impl_->currentDrive;
    for (const auto& [letter, root] : impl_->drives) {
        report.drives.push_back(DriveBinding{letter, std::string(1, letter) + ":\\", "the fake", true});
    }
    return report;
}

Result<FileSystem::Handle> FakeFileSystem::lockByte(const std::string& name, std::uint32_t offset) {
    const Impl::Parsed parsed = impl_->parse(name);
    const std::string lock = parsed.key() + " " + std::to_string(offset);
    log.push_back("lock " + lock);
    if (const DosError failure = impl_->injected(parsed.key(), HostOperation::open); failure != DosError::none) {
        return {0, failure};
    }
    const Impl::Found found = impl_->find(parsed);
    if (!found.ok()) return {0, found.error};
    if (!found.node) return {0, DosError::fileNotFound};
    if (found.node->directory || found.node->device || found.node->readOnly) return {0, DosError::accessDenied};
    if (impl_->lockedElsewhere.count(lock) != 0) return {0, DosError::sharingViolation};
    for (const auto& [handle, held] : impl_->locks) {
        if (held == lock) return {0, DosError::sharingViolation};
    }
    const Handle handle = impl_->nextHandle++;
    impl_->locks[handle] = lock;
    return {handle, DosError::none};
}

void FakeFileSystem::unlockByte(Handle lock) {
    const auto held = impl_->locks.find(lock);
    if (held == impl_->locks.end()) return;
    log.push_back("unlock " + held->second);
    impl_->locks.erase(held);
}

void FakeFileSystem::holdLockElsewhere(const std::string& path, std::uint32_t offset) {
    impl_->lockedElsewhere.insert(impl_->parse(path).key() + " " + std::to_string(offset));
}

std::vector<std::string> FakeFileSystem::heldLocks() const {
    std::vector<std::string> held;
    for (const auto& [handle, lock] : impl_->locks) held.push_back(lock);
    return held;
}

void FakeFileSystem::addDirectory(const std::string& path) {
    const Impl::Parsed parsed = impl_->parse(path);
    impl_->makeDirectories(parsed, parsed.components.size());
}

void FakeFileSystem::addFile(const std::string& path, std::string_view bytes) {
    const Impl::Parsed parsed = impl_->parse(path);
    if (parsed.components.empty()) throw std::logic_error("fake file system: a file needs a name");
    const Impl::NodePtr directory = impl_->makeDirectories(parsed, parsed.components.size() - 1);
    // The file takes exactly the name given, as a host file written under that name would.
    Impl::NodePtr& node = directory->children[parsed.components.back()];
    if (!node) {
        node = std::make_shared<Impl::Node>();
    } else if (node->directory) {
        throw std::logic_error("fake file system: a directory stands under " + path);
    }
    node->data.assign(bytes);
}

void FakeFileSystem::addDevice(const std::string& path) {
    addFile(path, "");
    impl_->existing(path)->device = true;
}

void FakeFileSystem::setReadOnly(const std::string& path, bool readOnly) {
    impl_->existing(path)->readOnly = readOnly;
}

void FakeFileSystem::setHidden(const std::string& path, bool hidden) {
    impl_->existing(path)->hidden = hidden;
}

void FakeFileSystem::setSystem(const std::string& path, bool system) {
    impl_->existing(path)->system = system;
}

void FakeFileSystem::injectFailure(const std::string& path, HostOperation operation, DosError error) {
    impl_->failures[{impl_->parse(path).key(), operation}] = error;
}

void FakeFileSystem::injectException(const std::string& path, HostOperation operation,
                                     std::exception_ptr exception) {
    impl_->exceptions[{impl_->parse(path).key(), operation}] = std::move(exception);
}

void FakeFileSystem::injectOpenFailure(const std::string& path, Access access, DosError error) {
    impl_->openFailures[{impl_->parse(path).key(), access}] = error;
}

void FakeFileSystem::setFreeSpace(std::size_t bytes) { impl_->freeSpace = bytes; }

bool FakeFileSystem::exists(const std::string& path) const {
    const Impl::Found found = impl_->find(impl_->parse(path));
    return found.ok() && found.node && !found.node->directory;
}

bool FakeFileSystem::isDirectory(const std::string& path) const {
    const Impl::Found found = impl_->find(impl_->parse(path));
    return found.ok() && found.node && found.node->directory;
}

std::string FakeFileSystem::contents(const std::string& path) const {
    const Impl::Found found = impl_->find(impl_->parse(path));
    if (!found.ok() || !found.node || found.node->directory) return {};
    return found.node->data;
}

std::vector<std::string> FakeFileSystem::files() const {
    std::vector<std::string> all;
    for (const auto& [letter, root] : impl_->drives) {
        Impl::collectFiles(*root, std::string{letter, ':', '\\'}, all);
    }
    std::sort(all.begin(), all.end());
    return all;
}

FakeFileSystem::FakeFileSystem(FakeFileSystem&&) noexcept = default;
FakeFileSystem& FakeFileSystem::operator=(FakeFileSystem&&) noexcept = default;
FakeFileSystem::~FakeFileSystem() = default;

int FakeFileSystem::openHandleCount() const { return static_cast<int>(impl_->handles.size()); }

void FakeFileSystem::walkMatchingFiles(const std::string& directory, const std::string& namePattern,
                                       bool subtree, const MatchedFileVisitor& visit) const {
    const Impl::Parsed parsed = impl_->parse(directory.empty() ? std::string(".") : directory);
    const Impl::Found found = impl_->find(parsed);
    if (!found.ok() || !found.node || !found.node->directory) return;
    // A directory's files by name, then each subdirectory the same way, by name.
    const std::function<void(const Impl::Node&, std::vector<std::string>&)> walk =
        [&](const Impl::Node& node, std::vector<std::string>& components) {
            for (const auto& [name, child] : node.children) {
                if (child->directory || child->device || !matchesDosWildcard(namePattern, name)) continue;
                components.push_back(name);
                const std::string dosPath = fullDosName(parsed.drive, components);
                components.pop_back();
                visit(MatchedFile{dosPath, child->hidden || name.starts_with('.'), child->readOnly});
            }
            if (!subtree) return;
            for (const auto& [name, child] : node.children) {
                if (!child->directory) continue;
                components.push_back(name);
                walk(*child, components);
                components.pop_back();
            }
        };
    std::vector<std::string> components = parsed.components;
    walk(*found.node, components);
}

namespace {

// The contents of a node, written as the interpreter gives them.
class NodeOutput : public InterpreterOutput {
public:
    explicit NodeOutput(std::string& data) : data_(data) {}
    void write(std::string_view bytes) override { data_.append(bytes); }

private:
    std::string& data_;
};

}  // namespace

std::unique_ptr<InterpreterOutput> FakeFileSystem::createOutputFile(const std::string& name) {
    const Impl::Found found = impl_->find(impl_->parse(name));
    if (!found.ok() || !found.parent) return nullptr;
    if (found.node && (found.node->directory || found.node->device || found.node->readOnly)) return nullptr;
    Impl::NodePtr node = found.node;
    if (!node) {
        node = std::make_shared<Impl::Node>();
        found.parent->children[found.name] = node;
    }
    node->data.clear();
    return std::make_unique<NodeOutput>(node->data);
}

std::optional<std::string> FakeInterpreterHost::currentDirectory() const {
    const auto full = fileSystem_.fullPath(".");
    if (!full.ok()) return std::nullopt;
    return full.value;
}

Result<ChildPrograms::Outcome> FakeChildPrograms::run(const std::string& program, const std::string& tail,
                                                      bool captureConsole) {
    calls.push_back(Call{program, tail, captureConsole});
    if (handler) return handler(program, tail);
    if (interpreterFiles == nullptr) return {Outcome{}, DosError::none};
    if (!namesCommandCom(program)) return {{}, DosError::notAProgram};
    FakeInterpreterHost host(*interpreterFiles);
    Outcome outcome;
    outcome.exitCode = runBuiltinInterpreter(tail, host);
    // What is not captured reaches no screen in the fake.
    if (captureConsole) outcome.consoleOutput = host.output + host.errors;
    return {std::move(outcome), DosError::none};
}

FakeDisplay::FakeDisplay() : cells(25, std::vector<Cell>(80, Cell{})) {}

void FakeDisplay::putCell(int row, int column, Cell cell) {
    cells.at(static_cast<std::size_t>(row - 1)).at(static_cast<std::size_t>(column - 1)) = cell;
}

void FakeDisplay::clear(std::uint8_t attribute) {
    for (auto& row : cells) row.assign(80, Cell{32, attribute});
}

void FakeDisplay::scrollUp(int first, int last, std::uint8_t attribute) {
    for (int row = first; row < last; ++row) {
        cells.at(static_cast<std::size_t>(row - 1)) = cells.at(static_cast<std::size_t>(row));
    }
    cells.at(static_cast<std::size_t>(last - 1)).assign(80, Cell{32, attribute});
}

void FakeDisplay::moveCursor(int row, int column) {
    cursorRow = row;
    cursorColumn = column;
}

Cell FakeDisplay::cell(int row, int column) const {
    return cells.at(static_cast<std::size_t>(row - 1)).at(static_cast<std::size_t>(column - 1));
}

std::string FakeDisplay::rowText(int row) const {
    std::string text;
    for (const Cell& c : cells.at(static_cast<std::size_t>(row - 1))) text += static_cast<char>(c.byte);
    return text;
}

}  // namespace glypher::platform
