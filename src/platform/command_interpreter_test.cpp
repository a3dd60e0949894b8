#include "command_interpreter.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <vector>

namespace glypher::platform {
namespace {

struct WalkAsked {
    std::string directory;
    std::string namePattern;
    bool subtree = false;
    bool operator==(const WalkAsked&) const = default;
};

struct HostFile {
    std::string dosPath;
    bool hidden = false;
    bool readOnly = false;
};

// A host in memory: a current directory, the files every walk finds, output files by
// name, and a record of the walks asked for.
class MemoryHost : public InterpreterHost {
public:
    std::optional<std::string> currentDirectory() const override { return current; }
    DosError walkMatchingFiles(const std::string& directory, const std::string& namePattern, bool subtree,
                               const MatchedFileVisitor& visit) const override {
        walks.push_back({directory, namePattern, subtree});
        if (walkFailure != DosError::none) return walkFailure;
        for (const auto& file : found) visit(MatchedFile{file.dosPath, file.hidden, file.readOnly});
        return DosError::none;
    }
    CreatedOutput createOutputFile(const std::string& name) override {
        if (refused.count(name) != 0) return {nullptr, outOfHandles ? DosError::tooManyOpenFiles : DosError::accessDenied};
        files[name].clear();
        return {std::make_unique<StringInterpreterOutput>(files[name]), DosError::none};
    }
    InterpreterOutput& standardOutput() override { return outputChannel; }
    InterpreterOutput& standardError() override { return errorChannel; }

    std::optional<std::string> current = "C:\\BBS\\DATA";
    std::vector<HostFile> found;
    DosError walkFailure = DosError::none;  // what every walk ends with instead
    bool outOfHandles = false;              // why a refused output file is refused
    std::set<std::string> refused;
    std::map<std::string, std::string> files;
    mutable std::vector<WalkAsked> walks;
    std::string output;
    std::string errors;

private:
    StringInterpreterOutput outputChannel{output};
    StringInterpreterOutput errorChannel{errors};
};

TEST(CommandInterpreter, CdPrintsTheCurrentDirectoryWithCrLf) {
    MemoryHost host;
    EXPECT_EQ(runBuiltinInterpreter("/C cd", host), 0);
    EXPECT_EQ(runBuiltinInterpreter("  /c  CD  ", host), 0);
    EXPECT_EQ(host.output, "C:\\BBS\\DATA\r\nC:\\BBS\\DATA\r\n");
    EXPECT_EQ(host.errors, "");

    MemoryHost gone;
    gone.current.reset();
    EXPECT_EQ(runBuiltinInterpreter("/C cd", gone), 1);
    EXPECT_EQ(gone.output + gone.errors, "");
}

TEST(CommandInterpreter, AttribTakesItsSwitchGluedOrApartAndSplitsThePattern) {
    struct Case {
        std::string tail;
        WalkAsked walk;
    };
    const std::vector<Case> cases = {
        {"/C attrib X:\\glypher*.ctl/s", {"X:\\", "glypher*.ctl", true}},
        {"/C attrib X:\\glypher*.ctl /S", {"X:\\", "glypher*.ctl", true}},
        {"/C ATTRIB /s X:\\glypher*.ctl", {"X:\\", "glypher*.ctl", true}},
        {"/C attrib X:\\glypher*.ctl/s/S", {"X:\\", "glypher*.ctl", true}},
        {"/C attrib\tX:\\bbs\\data\\*", {"X:\\bbs\\data\\", "*", false}},
        {"/C attrib X:*.ctl", {"X:", "*.ctl", false}},
        {"/C attrib ..\\glypher.ctl", {"..\\", "glypher.ctl", false}},
        {"/C attrib *.ctl", {"", "*.ctl", false}},
        {"/C attrib", {"", "*", false}},
        {"/C attrib/s", {"", "*", true}},
    };
    for (const auto& c : cases) {
        MemoryHost host;
        host.found = {{"C:\\A"}};
        EXPECT_EQ(runBuiltinInterpreter(c.tail, host), 0) << c.tail;
        EXPECT_EQ(host.walks, std::vector<WalkAsked>{c.walk}) << c.tail;
        EXPECT_EQ(host.errors, "") << c.tail;
    }
}

TEST(CommandInterpreter, AttribListsEachFileInTheMsDos5Layout) {
    MemoryHost host;
    host.found = {{"X:\\glypher.ctl"}, {"X:\\.glypher.ctl", true, false}, {"X:\\BBS\\GLYPHER.CTL", false, true},
                  {"X:\\B\\both", true, true}};
    EXPECT_EQ(runBuiltinInterpreter("/C attrib X:\\*/s", host), 0);
    EXPECT_EQ(host.output,
              "  A          X:\\glypher.ctl\r\n"
              "  A   H      X:\\.glypher.ctl\r\n"
              "  A    R     X:\\BBS\\GLYPHER.CTL\r\n"
              "  A   HR     X:\\B\\both\r\n");
}

// A walk that had no handle to list a directory with ends the command with its own
// exit code and no line: neither a list with that directory left out nor "File not
// found", which its caller would take for the answer.
TEST(CommandInterpreter, WithoutAHandleForAWalkOrAnOutputFileACommandEndsWithTooManyOpenFiles) {
    MemoryHost host;
    host.found = {{"X:\\glypher.ctl"}};
    host.walkFailure = DosError::tooManyOpenFiles;
    const int exitCode = runBuiltinInterpreter("/C attrib X:\\glypher*.ctl/s>where.ctl", host);
    EXPECT_EQ(exitCode, noHandleLeftExitCode);
    EXPECT_EQ(builtinInterpreterFailure(exitCode), DosError::tooManyOpenFiles);
    EXPECT_EQ(host.files, (std::map<std::string, std::string>{{"where.ctl", ""}}));
    EXPECT_EQ(host.output + host.errors, "");
    for (const int other : {0, 1}) EXPECT_EQ(builtinInterpreterFailure(other), DosError::none) << other;
    // The same where no handle can be had for the file of ">".
    MemoryHost noFile;
    noFile.refused = {"drv"};
    noFile.outOfHandles = true;
    EXPECT_EQ(runBuiltinInterpreter("/C cd>drv", noFile), noHandleLeftExitCode);
    EXPECT_EQ(noFile.output + noFile.errors, "");
}

TEST(CommandInterpreter, AttribSaysWhatItCannotDo) {
    struct Case {
        std::string tail;
        std::string output;
        bool walks;
    };
    const std::vector<Case> cases = {
        {"/C attrib X:\\none*.ctl/s", "File not found - X:\\none*.ctl\r\n", true},
        {"/C attrib", "File not found - *\r\n", true},
        {"/C attrib X:\\*.ctl/x", "Invalid switch - /x\r\n", false},
        {"/C attrib X:\\*.ctl /s/q", "Invalid switch - /q\r\n", false},
        {"/C attrib X:\\*.ctl other", "Too many parameters - other\r\n", false},
    };
    for (const auto& c : cases) {
        MemoryHost host;
        EXPECT_EQ(runBuiltinInterpreter(c.tail, host), 1) << c.tail;
        EXPECT_EQ(host.output, c.output) << c.tail;
        EXPECT_EQ(host.errors, "") << c.tail;
        EXPECT_EQ(host.walks.size(), c.walks ? 1U : 0U) << c.tail;
    }
}

TEST(CommandInterpreter, RedirectionMayStandAnywhereInTheCommand) {
    struct Case {
        std::string tail;
        std::string file;
    };
    const std::vector<Case> cases = {
        {"/C cd>drv", "drv"},
        {"/C cd > drv", "drv"},
        {"/C >drv cd", "drv"},
        {"/C cd >X:\\TMP\\drv", "X:\\TMP\\drv"},
        {"/C attrib X:\\glypher*.ctl/s>where.ctl", "where.ctl"},
        {"/C attrib >where.ctl X:\\glypher*.ctl/s", "where.ctl"},
        {"/C attrib X:\\glypher*.ctl>where.ctl /s", "where.ctl"},
    };
    for (const auto& c : cases) {
        MemoryHost host;
        host.found = {{"X:\\glypher.ctl"}};
        EXPECT_EQ(runBuiltinInterpreter(c.tail, host), 0) << c.tail;
        EXPECT_EQ(host.output, "") << c.tail;
        ASSERT_EQ(host.files.size(), 1U) << c.tail;
        EXPECT_EQ(host.files.begin()->first, c.file) << c.tail;
        EXPECT_NE(host.files.begin()->second, "") << c.tail;
        for (const auto& walk : host.walks) EXPECT_EQ(walk, (WalkAsked{"X:\\", "glypher*.ctl", true})) << c.tail;
    }
}

TEST(CommandInterpreter, AFileThatCannotBeCreatedStopsTheCommand) {
    for (const std::string tail : {"/C attrib X:\\*/s>locked", "/C cd>"}) {
        MemoryHost host;
        host.refused = {"locked"};
        host.found = {{"X:\\glypher.ctl"}};
        EXPECT_EQ(runBuiltinInterpreter(tail, host), 1) << tail;
        EXPECT_EQ(host.errors, "File creation error\r\n") << tail;
        EXPECT_EQ(host.output, "") << tail;
        EXPECT_TRUE(host.walks.empty()) << tail;
        EXPECT_TRUE(host.files.empty()) << tail;
    }
}

TEST(CommandInterpreter, AnythingElseIsABadCommand) {
    for (const std::string tail : {"/C dir", "/C cd \\", "/C cd..", "/C format c:", "/C glypher", "/C dir>out"}) {
        MemoryHost host;
        EXPECT_EQ(runBuiltinInterpreter(tail, host), 1) << tail;
        EXPECT_EQ(host.errors, "Bad command or file name\r\n") << tail;
        EXPECT_EQ(host.output, "") << tail;
    }
    // Without "/C", or with nothing after it, nothing is carried out.
    for (const std::string tail : {"", "/C", "/C   ", "cd", "/K cd"}) {
        MemoryHost host;
        EXPECT_EQ(runBuiltinInterpreter(tail, host), 0) << tail;
        EXPECT_EQ(host.output + host.errors, "") << tail;
    }
}

TEST(CommandInterpreter, OnlyCommandComInTheRootNamesIt) {
    for (const char* name : {"\\COMMAND.COM", "\\command.com", "C:\\COMMAND.COM", "/Command.Com"}) {
        EXPECT_TRUE(namesCommandCom(name)) << name;
    }
    for (const char* name : {"COMMAND.COM", "\\DOS\\COMMAND.COM", "\\COMMAND.EXE", "\\CMD.EXE", ""}) {
        EXPECT_FALSE(namesCommandCom(name)) << name;
    }
}

}  // namespace
}  // namespace glypher::platform
