// Whole runs on host files, with a configuration file or a control file replaced by
// rename, or deleted, between every two calls that the run makes of the file system:
// whatever the file system keeps between calls must never make a call meet another
// file than the one that stands at its name then.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "fake_platform.h"
#include "posix_file_system.h"
#include "posix_test_support.h"
#include "run_ended.h"
#include "run_program.h"

namespace glypher {
namespace {

using platform::DosError;
using platform::FileSystem;
using platform::Result;
using platform::testing::EnvironmentBlock;
using platform::testing::ScopedWorkingDirectory;
using platform::testing::TempTree;

constexpr std::size_t promptOffset = 2695;

std::string configRa(char prompt, const std::string& name) {
    std::string bytes(3000, '\x01');
    bytes[1258] = static_cast<char>(name.size());
    bytes.replace(1259, name.size(), name);
    bytes[1374] = 0;
    bytes[2503] = 0;
    bytes[promptOffset] = prompt;
    return bytes;
}

// The host file system, with a step taken before the call of a given number.
class SteppedFileSystem : public FileSystem {
public:
    SteppedFileSystem(FileSystem& inner, int stepBefore, std::function<void()> step)
        : inner_(inner), stepBefore_(stepBefore), step_(std::move(step)) {}

    Result<Handle> open(const std::string& name, Access access) override {
        before();
        if (access == Access::writeOnly) writeOpenCall = calls;
        return inner_.open(name, access);
    }
    Result<Handle> create(const std::string& name) override { return before(), inner_.create(name); }
    DosError close(Handle handle) override { return before(), inner_.close(handle); }
    DosError seek(Handle handle, std::uint32_t offset) override { return before(), inner_.seek(handle, offset); }
    Result<std::size_t> read(Handle handle, std::uint8_t* buffer, std::size_t size) override {
        return before(), inner_.read(handle, buffer, size);
    }
    Result<std::size_t> write(Handle handle, const std::uint8_t* buffer, std::size_t size) override {
        return before(), inner_.write(handle, buffer, size);
    }
    Result<std::uint64_t> size(Handle handle) override { return before(), inner_.size(handle); }
    DosError remove(const std::string& name) override { return before(), inner_.remove(name); }
    Result<Handle> createMade(const std::string& name, MadeFileEnd end) override {
        return before(), inner_.createMade(name, end);
    }
    void removeMadeFiles() override { inner_.removeMadeFiles(); }
    Result<std::vector<std::string>> findFiles(const std::string& pattern) override {
        return before(), inner_.findFiles(pattern);
    }
    Result<FileInfo> stat(const std::string& name) override { return before(), inner_.stat(name); }
    Result<std::string> fullPath(const std::string& name) override { return before(), inner_.fullPath(name); }
    Result<Handle> lockByte(const std::string& name, std::uint32_t offset) override {
        return before(), inner_.lockByte(name, offset);
    }
    void unlockByte(Handle lock) override { before(), inner_.unlockByte(lock); }
    bool currentDriveBound() override { return before(), inner_.currentDriveBound(); }

    int calls = 0;
    int writeOpenCall = 0;  // the number of the write-back's open, once made

private:
    void before() {
        if (++calls == stepBefore_) step_();
    }
    FileSystem& inner_;
    int stepBefore_;
    std::function<void()> step_;
};

struct Outcome {
    std::string output;
    int calls = 0;
    int writeOpenCall = 0;
};

class RunOnHostFilesTest : public ::testing::Test {
protected:
    RunOnHostFilesTest() {
        tree.write("glypher.ctl", "CHARACTERS ABC\r\nCYCLE Y\r\n");
        tree.write("ra/CONFIG.RA", configRa('A', "Old"));
    }

    Outcome run(int stepBefore, const std::function<void()>& step) {
        ScopedWorkingDirectory inside(tree.root());
        EnvironmentBlock block{{"GLYPHER_DRIVE_C=" + tree.root(), "RA=C:\\ra"}};
        auto environment = block.environment();
        platform::PosixFileSystem host(environment);
        SteppedFileSystem files(host, stepBefore, step);
        platform::FakePlatform fake;
        fake.console.inputConsole = false;
        fake.console.outputConsole = false;
        fake.environment.entries = {"RA=C:\\ra"};
        platform::Platform bundle{fake.environment, fake.commandLine, fake.clock, files, host,
                                  fake.childPrograms, fake.console, fake.display};
        try {
            runProgram(bundle);
        } catch (const RunEnded&) {
        }
        return {fake.console.output, files.calls, files.writeOpenCall};
    }

    void replace(const std::string& relative, const std::string& bytes) {
        tree.write(relative + ".new", bytes);
        std::rename(tree.path(relative + ".new").c_str(), tree.path(relative).c_str());
    }

    TempTree tree;
};

TEST_F(RunOnHostFilesTest, AConfigurationFileReplacedByRenameGetsTheByteIfItStoodThereAtTheWriteBack) {
    const Outcome plain = run(0, [] {});
    ASSERT_NE(plain.output.find(" New character - B"), std::string::npos) << plain.output;
    ASSERT_GT(plain.writeOpenCall, 0);
    const std::string replacement = configRa('Z', "New");  // not in the list: cycles to A
    for (int step = 1; step <= plain.calls; ++step) {
        SCOPED_TRACE("replaced before call " + std::to_string(step));
        tree.write("ra/CONFIG.RA", configRa('A', "Old"));
        const Outcome outcome = run(step, [&] { replace("ra/CONFIG.RA", replacement); });
        const std::string after = tree.read("ra/CONFIG.RA");
        ASSERT_EQ(after.size(), replacement.size());
        for (std::size_t i = 0; i < after.size(); ++i) {
            if (i != promptOffset) {
                ASSERT_EQ(after[i], replacement[i]) << "offset " << i;
            }
        }
        if (step <= outcome.writeOpenCall) {
            // Whichever file the read pass met, the byte shown went into the new one.
            const std::size_t shown = outcome.output.find(" New character - ");
            ASSERT_NE(shown, std::string::npos) << outcome.output;
            EXPECT_EQ(after[promptOffset], outcome.output[shown + 17]);
        } else {
            EXPECT_EQ(after[promptOffset], 'Z');  // the byte went to the file open then
        }
    }
}

TEST_F(RunOnHostFilesTest, AConfigurationFileDeletedDuringTheRunIsNeverMadeAgainWithTheByte) {
    const int calls = run(0, [] {}).calls;
    for (int step = 1; step <= calls; ++step) {
        SCOPED_TRACE("deleted before call " + std::to_string(step));
        tree.write("ra/CONFIG.RA", configRa('A', "Old"));
        const Outcome outcome = run(step, [&] { std::remove(tree.path("ra/CONFIG.RA").c_str()); });
        // Gone before the presence test, it is left behind empty, as a missing
        // CONFIG.RA always is; gone later, it stays gone.
        if (tree.exists("ra/CONFIG.RA")) {
            EXPECT_EQ(tree.read("ra/CONFIG.RA"), "");
            EXPECT_NE(outcome.output.find("CONFIG.RA file missing!!!"), std::string::npos) << outcome.output;
        }
    }
}

TEST_F(RunOnHostFilesTest, AControlFileReplacedByRenameIsReadAsItStandsWhenItIsOpened) {
    const int calls = run(0, [] {}).calls;
    for (int step = 1; step <= calls; ++step) {
        SCOPED_TRACE("replaced before call " + std::to_string(step));
        tree.write("glypher.ctl", "CHARACTERS ABC\r\nCYCLE Y\r\n");
        tree.write("ra/CONFIG.RA", configRa('A', "Old"));
        const Outcome outcome = run(step, [&] { replace("glypher.ctl", "CHARACTERS AXY\r\nCYCLE Y\r\n"); });
        // Either list, whole: never a mix of the two files.
        const char written = tree.read("ra/CONFIG.RA")[promptOffset];
        EXPECT_TRUE(written == 'B' || written == 'X') << written;
        EXPECT_EQ(tree.read("glypher.ctl"), "CHARACTERS AXY\r\nCYCLE Y\r\n");
    }
}

}  // namespace
}  // namespace glypher
