// The same file cases run through FileServices on the in-memory DOS and on host
// files, so that the fake the other tests rely on behaves as the real layer does.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <memory>
#include <string>
#include <vector>

#include "fake_platform.h"
#ifdef _WIN32
#include "windows_child_programs.h"
#include "windows_test_support.h"
#else
#include "posix_child_programs.h"
#include "posix_file_system.h"
#include "posix_test_support.h"
#endif
#include "file_services.h"
#include "run_error.h"
#include "run_error_test_support.h"

namespace glypher::platform {
namespace {

// What stands on the drive before a case; paths below the root, "/" between parts.
// Every world starts with the directory BBS, which is the current directory.
struct Entry {
    enum class Kind { file, readOnlyFile, directory, device };
    std::string path;
    std::string bytes;
    Kind kind = Kind::file;
};
using Tree = std::vector<Entry>;
// The files on the drive afterwards, by path, with their bytes.
using Snapshot = std::map<std::string, std::string>;

Entry file(std::string path, std::string bytes) { return {std::move(path), std::move(bytes), Entry::Kind::file}; }
Entry readOnly(std::string path, std::string bytes) {
    return {std::move(path), std::move(bytes), Entry::Kind::readOnlyFile};
}
Entry directory(std::string path) { return {std::move(path), "", Entry::Kind::directory}; }
// No file: a FIFO on the host.
Entry device(std::string path) { return {std::move(path), "", Entry::Kind::device}; }

#ifdef _WIN32
// Windows cannot give drive C: to a test; the world stands on a drive of its own.
char worldDrive() { return testing::windowsWorldDrive(); }
#else
char worldDrive() { return 'C'; }
#endif

// A name on the world's drive: onDrive(":\BBS") is "C:\BBS" where the world is on C:.
std::string onDrive(std::string_view rest) { return worldDrive() + std::string(rest); }

std::string dosPath(std::string path) {
    for (char& c : path) {
        if (c == '/') c = '\\';
    }
    return onDrive(":\\") + path;
}

class World {
public:
    virtual ~World() = default;
    virtual FileSystem& fileSystem() = 0;
    // Child programs on the world's drive: "\COMMAND.COM" is the built-in interpreter.
    virtual ChildPrograms& childPrograms() = 0;
    virtual Snapshot snapshot() const = 0;
};

class FakeWorld : public World {
public:
    explicit FakeWorld(const Tree& tree) {
        for (const Entry& entry : tree) {
            if (entry.kind == Entry::Kind::directory) {
                fs_.addDirectory(dosPath(entry.path));
                continue;
            }
            if (entry.kind == Entry::Kind::device) {
                fs_.addDevice(dosPath(entry.path));
                continue;
            }
            fs_.addFile(dosPath(entry.path), entry.bytes);
            if (entry.kind == Entry::Kind::readOnlyFile) fs_.setReadOnly(dosPath(entry.path));
        }
        children_.interpreterFiles = &fs_;
    }
    FileSystem& fileSystem() override { return fs_; }
    ChildPrograms& childPrograms() override { return children_; }
    Snapshot snapshot() const override {
        Snapshot files;
        for (const std::string& full : fs_.files()) {
            std::string path = full.substr(3);
            for (char& c : path) {
                if (c == '\\') c = '/';
            }
            files[path] = fs_.contents(full);
        }
        return files;
    }

private:
    FakeFileSystem fs_{onDrive(":\\BBS")};
    FakeChildPrograms children_;
};

#ifdef _WIN32
// The world's drive cleared for each case, working directory its BBS.
class HostWorld : public World {
public:
    explicit HostWorld(const Tree& tree) {
        for (const Entry& entry : tree) {
            if (entry.kind == Entry::Kind::directory) {
                drive_.mkdir(entry.path);
                continue;
            }
            drive_.write(entry.path, entry.bytes);
            if (entry.kind == Entry::Kind::readOnlyFile) drive_.makeReadOnly(entry.path);
        }
    }
    // One Windows directory cannot hold two names that differ only in case, and a
    // Windows program can make no FIFO.
    static bool canHold(const Tree& tree) {
        std::vector<std::string> paths;
        for (const Entry& entry : tree) {
            if (entry.kind == Entry::Kind::device) return false;
            paths.push_back(entry.path);
        }
        return !testing::holdsCaseTwins(paths);
    }
    static std::string whyUnavailable() { return testing::whyNoWindowsWorldDrive(); }
    FileSystem& fileSystem() override { return fs_; }
    ChildPrograms& childPrograms() override { return children_; }
    Snapshot snapshot() const override { return drive_.files(); }

private:
    testing::WindowsTestDrive drive_;
    WindowsFileSystem fs_;
    WindowsChildPrograms children_;
};
#else
// Drive C: bound to a temporary directory, working directory its BBS.
class HostWorld : public World {
public:
    explicit HostWorld(const Tree& tree)
        : root_(std::filesystem::canonical(tree_.root()).string()),
          environment_({"GLYPHER_DRIVE_C=" + root_}) {
        tree_.mkdir("BBS");
        for (const Entry& entry : tree) {
            if (entry.kind == Entry::Kind::directory) {
                tree_.mkdir(entry.path);
                continue;
            }
            if (entry.kind == Entry::Kind::device) {
                tree_.makeFifo(entry.path);
                continue;
            }
            tree_.write(entry.path, entry.bytes);
            if (entry.kind == Entry::Kind::readOnlyFile) tree_.makeReadOnly(entry.path);
        }
        workingDirectory_ = std::make_unique<testing::ScopedWorkingDirectory>(root_ + "/BBS");
        fs_ = std::make_unique<PosixFileSystem>(environment_);
        children_ = std::make_unique<PosixChildPrograms>(*fs_, block_.envp());
    }
    static bool canHold(const Tree&) { return true; }
    static std::string whyUnavailable() { return {}; }
    FileSystem& fileSystem() override { return *fs_; }
    ChildPrograms& childPrograms() override { return *children_; }
    Snapshot snapshot() const override {
        Snapshot files;
        for (const auto& item : std::filesystem::recursive_directory_iterator(root_)) {
            if (!item.is_regular_file()) continue;
            files[std::filesystem::relative(item.path(), root_).string()] =
                tree_.read(std::filesystem::relative(item.path(), root_).string());
        }
        return files;
    }

private:
    testing::TempTree tree_;
    std::string root_;
    FakeEnvironment environment_;
    testing::EnvironmentBlock block_{{"GLYPHER_DRIVE_C=" + root_}};
    std::unique_ptr<testing::ScopedWorkingDirectory> workingDirectory_;
    std::unique_ptr<PosixFileSystem> fs_;
    std::unique_ptr<PosixChildPrograms> children_;
};
#endif

// A case does its work through the services and notes what it saw in the transcript.
using Action = std::function<void(FileServices&, std::string& transcript)>;

struct Case {
    std::string what;
    Tree tree;
    Action action;
    int runError;  // expected run error number, 0 when the action completes
    std::optional<std::string> transcript = std::nullopt;  // expected, where it says something
    std::vector<std::string> environment = {};            // of the run, for its command interpreter
};

struct Outcome {
    int runError = 0;
    std::string transcript;
    Snapshot files;
    bool operator==(const Outcome&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Outcome& outcome) {
    out << "run error " << outcome.runError << ", transcript " << ::testing::PrintToString(outcome.transcript)
        << ", files";
    for (const auto& [path, bytes] : outcome.files) out << " " << path << "=" << ::testing::PrintToString(bytes);
    return out;
}

Outcome runIn(World& world, const Case& c) {
    FakeEnvironment environment;
    environment.entries = c.environment;
    Outcome outcome;
    {
        // What a child program writes to the console joins the transcript.
        FileServices files{world.fileSystem(), world.childPrograms(), environment, true,
                           [&outcome](std::string_view output) { outcome.transcript.append(output); }};
        outcome.runError = runErrorOf([&] { c.action(files, outcome.transcript); });
    }
    outcome.files = world.snapshot();
    return outcome;
}

enum class Way { input, append, recordsRead, recordsWrite };
const char* wayName(Way way) {
    switch (way) {
        case Way::input: return "input";
        case Way::append: return "append";
        case Way::recordsRead: return "records for read";
        case Way::recordsWrite: return "records for write";
    }
    return "";
}

Action openAndClose(Way way, std::string name) {
    return [way, name](FileServices& files, std::string&) {
        switch (way) {
            case Way::input: files.openForInput(name); break;
            case Way::append: files.openForAppend(name); break;
            case Way::recordsRead: files.openRecordsForRead(name); break;
            case Way::recordsWrite: files.openRecordsForWrite(name); break;
        }
        files.closeChannel();
    };
}

Action readLines(std::string name) {
    return [name](FileServices& files, std::string& transcript) {
        files.openForInput(name);
        while (!files.atEndOfFile()) transcript.append("[").append(files.readLine()).append("]");
        files.readLine();
    };
}

Action readRecords(std::string name, std::vector<std::int32_t> records) {
    return [name, records](FileServices& files, std::string& transcript) {
        files.openRecordsForRead(name);
        for (const std::int32_t record : records) transcript += static_cast<char>(files.readRecordByte(record));
        files.closeChannel();
    };
}

Action writeRecord(std::string name, std::int32_t record, std::uint8_t byte) {
    return [name, record, byte](FileServices& files, std::string&) {
        files.openRecordsForWrite(name);
        files.writeRecordByte(record, byte);
        files.closeChannel();
    };
}

Action probe(std::string name) {
    return [name](FileServices& files, std::string& transcript) {
        transcript = files.probeFile(name) ? "present" : "absent";
    };
}

Action deleteFiles(std::string name) {
    return [name](FileServices& files, std::string&) { files.deleteFiles(name); };
}

Action command(std::string text) {
    return [text](FileServices& files, std::string&) { files.runCommandLine(text); };
}

std::vector<Case> cases() {
    using namespace std::string_literals;
    std::vector<Case> all;
    struct Kind {
        const char* what;
        Tree tree;
        std::string name;
        int input, append, recordsRead, recordsWrite;
    };
    const Kind kinds[] = {
        {"missing file", {}, "f", 53, 0, 0, 0},
        {"empty file", {file("BBS/f", "")}, "f", 0, 0, 0, 0},
        {"read-only file", {readOnly("BBS/f", "ro")}, "f", 0, 75, 0, 75},
        {"directory", {directory("BBS/f")}, "f", 75, 75, 75, 75},
        {"FIFO", {device("BBS/f")}, "f", 75, 75, 75, 75},
        {"missing directory", {}, "nodir\\f", 76, 76, 76, 76},
        {"file standing as a directory", {file("BBS/f", "x")}, "f\\g", 76, 76, 76, 76},
        {"drive that does not exist", {}, "Q:\\f", 68, 68, 68, 68},
    };
    for (const Kind& kind : kinds) {
        const std::pair<Way, int> ways[] = {{Way::input, kind.input},
                                            {Way::append, kind.append},
                                            {Way::recordsRead, kind.recordsRead},
                                            {Way::recordsWrite, kind.recordsWrite}};
        for (const auto& [way, runError] : ways) {
            all.push_back({std::string("open for ") + wayName(way) + ", " + kind.what, kind.tree,
                           openAndClose(way, kind.name), runError});
        }
    }

    const std::string a511(511, 'a');
    all.push_back({"line ends, zero bytes and byte 26",
                   {file("BBS/t", "AB\r\nCD\rEF\n\rGH\r\r\nI\0J\r\nK\x1aL\r\n"s)},
                   readLines("t"), 62, "[AB][CD][EF][][GH][][IJ][K]"});
    all.push_back({"lines across a block boundary", {file("BBS/t", a511 + "\r\nZ")}, readLines("t"), 62,
                   "[" + a511 + "][Z]"});
    all.push_back({"lines of an empty file", {file("BBS/t", "")}, readLines("t"), 62});

    all.push_back({"record bytes and beyond the end", {file("BBS/r", "abc")}, readRecords("r", {3, 1, 4, 1391}), 0,
                   "ca\0\0"s});
    all.push_back({"record 0", {file("BBS/r", "abc")}, readRecords("r", {0}), 63});
    all.push_back({"record written beyond the end", {file("BBS/CONFIG.RA", std::string(100, 'h'))},
                   writeRecord("CONFIG.RA", 2696, '>'), 0});
    all.push_back({"record written inside", {file("BBS/CONFIG.PRO", "abcdef")}, writeRecord("config.pro", 2, '!'), 0});
    all.push_back({"record written to a new file", {}, writeRecord("NEW.PRO", 3, 'x'), 0});

    all.push_back({"probe of a missing file", {}, probe("glypher.ctl"), 0});
    all.push_back({"probe of byte 26", {file("BBS/glypher.ctl", "\x1a" "A")}, probe("glypher.ctl"), 0});
    all.push_back({"probe of content", {file("BBS/glypher.ctl", "A")}, probe("GLYPHER.CTL"), 0});
    all.push_back({"probe of a read-only file", {readOnly("BBS/glypher.ctl", "A")}, probe("glypher.ctl"), 75});
    all.push_back({"probe of a FIFO", {device("BBS/glypher.ctl")}, probe("glypher.ctl"), 75});
    all.push_back({"probe in a missing directory", {}, probe(onDrive(":\\NOWHERE\\glypher.ctl")), 76});

    const Tree temporaries = {file("BBS/A.TMP", "1"), file("BBS/b.tmp", "2"), file("BBS/C.TMP", "3"),
                              file("BBS/KEEP.TXT", "4"), file("BBS/.HIDDEN.TMP", "5"), directory("BBS/D.TMP")};
    all.push_back({"wildcard delete", temporaries, deleteFiles("*.TMP"), 0});
    all.push_back({"wildcard delete with ?", temporaries, deleteFiles(onDrive(":\\BBS\\?.tmp")), 0});
    all.push_back({"delete with no match", temporaries, deleteFiles("where.ctl"), 53});
    all.push_back({"delete in a missing directory", temporaries, deleteFiles("NOWHERE\\*.*"), 53});
    all.push_back({"delete meeting a read-only file",
                   {file("BBS/A.TMP", "1"), readOnly("BBS/B.TMP", "2"), file("BBS/C.TMP", "3")},
                   deleteFiles("*.TMP"), 75});
    all.push_back({"delete of the open file", {file("BBS/A.TMP", "1"), file("BBS/B.TMP", "2")},
                   [](FileServices& files, std::string&) {
                       files.openForInput("b.tmp");
                       files.deleteFiles("*.tmp");
                   },
                   55});

    // What the run made for itself goes at its end (the snapshot is taken after it):
    // the probe's empty files and the listing a child wrote; one given content since
    // stays, and so does one made anew after the run deleted its own.
    all.push_back({"files the run made, at its end", {},
                   [](FileServices& files, std::string&) {
                       const auto filled = [&files](const char* name, std::uint8_t first) {
                           files.probeFile(name);
                           files.openRecordsForWrite(name);
                           files.writeRecordByte(1, first);
                           files.writeRecordByte(2, 'X');
                           files.closeChannel();
                       };
                       files.probeFile("made.ctl");
                       filled("filled.ctl", 'A');
                       filled("marked.ctl", 26);
                       files.createExclusively("where.ctl");
                       files.runCommandLine("cd>where.ctl");
                       files.createExclusively("drv");
                       files.deleteFiles("drv");
                       files.openForAppend("drv");
                       files.closeChannel();
                   },
                   0});

    const std::string name122(122, 'n');  // with "C:\BBS\" in front: 129 characters
    const std::pair<std::string, int> names[] = {
        {"", 52}, {"a;b", 64}, {"a\"b", 64}, {"*.ctl", 64}, {"1:f", 64},
        {name122, 53}, {name122 + "n", 64},
    };
    for (const auto& [name, runError] : names) {
        all.push_back({"name " + ::testing::PrintToString(name), {}, openAndClose(Way::input, name), runError});
    }

    const Tree spellings = {file("BBS/abc", "lower"), file("BBS/Mixed.Ctl", "mixed"), file("BBS/SUB/Deep.TXT", "deep")};
    const std::pair<std::string, std::string> lookups[] = {
        {"abc", "lower"},           {"ABC", "lower"},       {"MIXED.CTL", "mixed"},
        {"mixed.ctl", "mixed"},     {"sub\\deep.txt", "deep"}, {onDrive(":\\bbs\\SUB/DEEP.txt"), "deep"},
        {"\\BBS\\Mixed.Ctl", "mixed"}, {std::string{static_cast<char>(worldDrive() | 0x20), ':'} + "Mixed.Ctl", "mixed"}, {onDrive(":\\BBS\\\\SUB\\\\deep.txt"), "deep"},
        {"..\\BBS\\.\\abc", "lower"},
    };
    for (const auto& [name, expected] : lookups) {
        all.push_back({"lookup of " + name, spellings, readLines(name), 62, "[" + expected + "]"});
    }
    // Where names differ only in case, an exact match wins, else the first in byte order.
    const Tree twins = {file("BBS/abc", "lower"), file("BBS/ABC", "upper")};
    const std::pair<std::string, std::string> twinLookups[] = {{"abc", "lower"}, {"ABC", "upper"}, {"Abc", "upper"}};
    for (const auto& [name, expected] : twinLookups) {
        all.push_back({"lookup of " + name + " among case twins", twins, readLines(name), 62, "[" + expected + "]"});
    }
    all.push_back({"a new file keeps its spelling", spellings, openAndClose(Way::append, "NewName.Txt"), 0});
    all.push_back({"an existing file keeps its spelling", spellings, writeRecord("MIXED.CTL", 1, 'M'), 0});

    // The built-in command interpreter, started as a child program, on each system's
    // own host: the current directory, the walk of "attrib" in its order, ">".
    const std::string here = onDrive(":\\BBS\r\n");
    all.push_back({"cd", {}, command("cd"), 0, here});
    all.push_back({"cd into a new file", {}, command("cd>drv"), 0, ""});
    all.push_back({"cd over a file of another spelling", {file("BBS/DRV", "old bytes, longer")},
                   command("cd>drv"), 0, ""});
    all.push_back({"cd into a directory", {directory("BBS/drv")}, command("cd>drv"), 0});
    all.push_back({"cd into a read-only file", {readOnly("BBS/drv", "kept")}, command("cd>drv"), 0});
    const Tree controls = {file("glypher.ctl", "1"), file("BBS/GLYPHER.CTL", "2"), file("BBS/sub/glypher1.ctl", "3"),
                           readOnly("A/glypher.ctl", "4"), file("A/other.ctl", "5"), file("Z/x/glypher.ctl", "6")};
    const auto listed = [](const char* attributes, std::string_view path) {
        return std::string(attributes) + "     " + onDrive(path) + "\r\n";
    };
    all.push_back({"attrib of the drive", controls, command("attrib " + onDrive(":\\glypher*.ctl/s")), 0,
                   listed("  A     ", ":\\glypher.ctl") + listed("  A    R", ":\\A\\glypher.ctl") +
                       listed("  A     ", ":\\BBS\\GLYPHER.CTL") + listed("  A     ", ":\\BBS\\sub\\glypher1.ctl") +
                       listed("  A     ", ":\\Z\\x\\glypher.ctl")});
    all.push_back({"attrib of the drive into a file", controls,
                   command("attrib " + onDrive(":\\glypher*.ctl/s>where.ctl")), 0, ""});
    all.push_back({"attrib of one directory", controls, command("attrib " + onDrive(":\\BBS\\*.ctl")), 0});
    all.push_back({"attrib that finds nothing", controls, command("attrib " + onDrive(":\\none*.ctl/s")), 0,
                   "File not found - " + onDrive(":\\none*.ctl") + "\r\n"});
    all.push_back({"a command it does not know", {}, command("dir"), 0, "Bad command or file name\r\n"});
    all.push_back({"an interpreter that is not there", {}, command("cd"), 5, "",
                   {"COMSPEC=" + onDrive(":\\NOPE\\SHELL.EXE")}});
    return all;
}

TEST(PlatformContract, FileServicesGiveTheSameResultsOnTheFakeAndOnHostFiles) {
    if (const std::string reason = HostWorld::whyUnavailable(); !reason.empty()) GTEST_SKIP() << reason;
    for (const Case& c : cases()) {
        if (!HostWorld::canHold(c.tree)) continue;
        FakeWorld fake(c.tree);
        const Outcome onFake = runIn(fake, c);
        Outcome onHost;
        {
            HostWorld host(c.tree);
            onHost = runIn(host, c);
        }
        EXPECT_EQ(onFake, onHost) << c.what;
        EXPECT_EQ(onFake.runError, c.runError) << c.what << " on the fake";
        EXPECT_EQ(onHost.runError, c.runError) << c.what << " on host files";
        if (c.transcript) {
            EXPECT_EQ(onFake.transcript, *c.transcript) << c.what;
        }
    }
}

}  // namespace
}  // namespace glypher::platform
