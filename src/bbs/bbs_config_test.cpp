#include "bbs_config.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "fake_platform.h"
#include "run_error.h"
#include "run_error_test_support.h"

namespace glypher {
namespace {

using platform::DosError;
using platform::FileSystem;
using platform::Result;
using namespace std::string_literals;

// A zero-filled file of the given size with texts placed from the given records on.
std::string fileWith(std::size_t size, const std::vector<std::pair<std::int32_t, std::string>>& placed) {
    std::string bytes(size, '\0');
    for (const auto& [record, text] : placed) {
        bytes.replace(static_cast<std::size_t>(record - 1), text.size(), text);
    }
    bytes.resize(size);
    return bytes;
}

std::string letters(std::size_t count) {
    std::string text;
    for (std::size_t i = 0; i < count; ++i) {
        text.push_back(static_cast<char>('A' + i % 26));
    }
    return text;
}

// Every byte value but zero, in turn.
std::string nonZeroBytes(std::size_t count) {
    std::string text;
    for (std::size_t i = 0; i < count; ++i) {
        text.push_back(static_cast<char>(1 + i % 255));
    }
    return text;
}

constexpr const char* configPath = "C:\\BBS\\CONFIG";

class BbsConfigTest : public ::testing::Test {
protected:
    platform::FakePlatform fake;
    FileServices files{fake.fileSystem, fake.childPrograms, fake.environment, false, [](std::string_view) {}};
    RunState state;

    void useFile(const std::string& contents) {
        fake.fileSystem.addFile(configPath, contents);
        state.bbsConfigPath = configPath;
    }
    void read(BbsMode mode, const std::string& contents) {
        useFile(contents);
        readBbsConfig(state, mode, files);
        EXPECT_FALSE(files.channelOpen());
        EXPECT_EQ(fake.fileSystem.openHandleCount(), 0);
    }
};

TEST_F(BbsConfigTest, LengthPrefixedTextsAreTakenExactlyAsStored) {
    struct Case {
        std::string name;
        std::string contents;
        std::string expected;
    };
    const std::string full = nonZeroBytes(254) + "\0"s;
    const Case cases[] = {
        {"length 0", fileWith(2000, {{1259, "\0ABC"s}}), ""},
        {"length 255", fileWith(2000, {{1259, "\xFF" + full + "Z"}}), full},
        {"zero bytes and blanks inside", fileWith(2000, {{1259, "\x05" "A\0B  X"s}}),
         "A\0B  "s},
        {"length byte past the end", fileWith(1258, {}), ""},
        {"text past the end", fileWith(1261, {{1259, "\x05" "AB"}}), "AB\0\0\0"s},
    };
    for (const auto& c : cases) {
        useFile(c.contents);
        files.openRecordsForRead(configPath);
        EXPECT_EQ(readLengthPrefixed(files, state, raNameRecord), c.expected) << c.name;
        files.closeChannel();
    }
}

TEST_F(BbsConfigTest, ZeroTerminatedTextsEndAtZeroOrLastRecordLessTrailingBlanks) {
    struct Case {
        std::string name;
        std::string contents;
        std::string expected;
    };
    const Case cases[] = {
        {"five letters, two blanks, zero", fileWith(200, {{82, "ABCDE  "}}), "ABCDE"},
        {"zero at once", fileWith(200, {{83, "ABC"}}), ""},
        {"all 35 records, record 117 not taken", fileWith(200, {{82, letters(35) + "Z"}}), letters(35)},
        {"blanks before the last record", fileWith(200, {{82, letters(33) + "  Z"}}), letters(33)},
        {"leading blanks stay", fileWith(200, {{82, "  A"}}), "  A"},
        {"only blanks removed", fileWith(200, {{82, "A\t  "}}), "A\t"},
        {"only blanks", fileWith(200, {{82, "   "}}), ""},
        {"file ends inside", fileWith(100, {{82, letters(19)}}), letters(19)},
    };
    for (const auto& c : cases) {
        useFile(c.contents);
        files.openRecordsForRead(configPath);
        EXPECT_EQ(readZeroTerminated(files, state, pbSysopFirst, pbSysopLast), c.expected) << c.name;
        files.closeChannel();
    }
}

TEST_F(BbsConfigTest, ConfigRaFieldsAndPromptCharacter) {
    struct Case {
        std::string name;
        std::string contents;
        std::string bbsName;
        std::string sysopName;
        std::string bbsLocation;
        std::string oldChar;
    };
    // A location of 200 bytes runs over the prompt record, its 192nd byte.
    const std::string longLocation = nonZeroBytes(191) + ">" + letters(8);
    const Case cases[] = {
        {"ordinary fields",
         fileWith(6331, {{1259, "\x08My BBS  "}, {1375, "\x09Joe\0Sysop"s},
                         {2504, "\x04Here"}, {2696, ">"}}),
         "My BBS  ", "Joe\0Sysop"s, "Here", ">"},
        {"location over the prompt record", fileWith(6331, {{2504, "\xC8" + longLocation}}), "", "",
         longLocation, ">"},
        {"one byte", "X", "", "", "", "\0"s},
    };
    for (const auto& c : cases) {
        state = RunState{};
        read(BbsMode::remoteAccess, c.contents);
        EXPECT_EQ(state.bbsName, c.bbsName) << c.name;
        EXPECT_EQ(state.sysopName, c.sysopName) << c.name;
        EXPECT_EQ(state.bbsLocation, c.bbsLocation) << c.name;
        EXPECT_EQ(state.oldChar, c.oldChar) << c.name;
    }
}

TEST_F(BbsConfigTest, ConfigProFieldsAndPromptCharacter) {
    struct Case {
        std::string name;
        std::string contents;
        std::string sysopName;
        std::string bbsLocation;
        std::string bbsName;
        std::string oldChar;
    };
    const std::string wholeSpan = nonZeroBytes(268);
    const Case cases[] = {
        {"ordinary fields",
         fileWith(2000, {{82, "  Joe Sysop  "}, {1355, "TheBest BBS"}, {1391, "#"}, {1551, "Somewhere "}}),
         "  Joe Sysop", "Somewhere", "TheBest BBS", "#"},
        {"name runs over the prompt record", fileWith(2000, {{1355, letters(36) + "PXY"}}), "", "",
         letters(36) + "PXY", "P"},
        {"zero prompt byte ends the name", fileWith(2000, {{1355, letters(36) + "\0XY"s}}),
         "", "", letters(36), "\0"s},
        {"no zero in the whole span", fileWith(2000, {{1355, wholeSpan}}), "", wholeSpan.substr(196),
         wholeSpan, wholeSpan.substr(36, 1)},
        {"100 bytes", fileWith(100, {{82, letters(19)}}), letters(19), "", "", "\0"s},
    };
    for (const auto& c : cases) {
        state = RunState{};
        read(BbsMode::proBoard, c.contents);
        EXPECT_EQ(state.sysopName, c.sysopName) << c.name;
        EXPECT_EQ(state.bbsLocation, c.bbsLocation) << c.name;
        EXPECT_EQ(state.bbsName, c.bbsName) << c.name;
        EXPECT_EQ(state.oldChar, c.oldChar) << c.name;
    }
}

// What a run sees of its configuration file: the fields read, then the one byte
// written back and nothing else changed, no other file made.
TEST_F(BbsConfigTest, ReadThenWriteBackOfEachLayout) {
    struct Case {
        std::string name;
        BbsMode mode;
        std::string contents;
        std::string bbsName;
        std::string sysopName;
        std::string bbsLocation;
        std::int32_t promptRecord;
    };
    const Case cases[] = {
        {"CONFIG.RA", BbsMode::remoteAccess,
         fileWith(6331, {{1, nonZeroBytes(1258)}, {1259, "\x02" "AB"}, {1375, "\x01" "C"}, {2504, "\x03" "DEF"},
                         {2696, ">" + nonZeroBytes(3635)}}),
         "AB", "C", "DEF", raPromptRecord},
        {"CONFIG.PRO", BbsMode::proBoard,
         fileWith(2000, {{1, nonZeroBytes(81)}, {82, letters(35) + "Z"}, {1355, "N\0"s}, {1391, ">"},
                         {1551, "L\0"s}}),
         "N", letters(35), "L", pbPromptRecord},
    };
    for (const auto& c : cases) {
        fake.fileSystem.addDirectory("C:\\BBS");
        state = RunState{};
        read(c.mode, c.contents);
        EXPECT_EQ(state.bbsName, c.bbsName) << c.name;
        EXPECT_EQ(state.sysopName, c.sysopName) << c.name;
        EXPECT_EQ(state.bbsLocation, c.bbsLocation) << c.name;
        EXPECT_EQ(state.oldChar, ">") << c.name;

        state.newChar = "*";
        writePromptCharacter(state, c.mode, files);
        std::string expected = c.contents;
        expected[static_cast<std::size_t>(c.promptRecord - 1)] = '*';
        EXPECT_EQ(fake.fileSystem.contents(configPath), expected) << c.name;
        EXPECT_EQ(fake.fileSystem.files(), std::vector<std::string>{configPath}) << c.name;
        EXPECT_EQ(fake.fileSystem.openHandleCount(), 0) << c.name;
    }
}

TEST_F(BbsConfigTest, WriteBackChangesOnlyThePromptRecord) {
    struct Case {
        std::string name;
        BbsMode mode;
        std::string contents;
        std::string_view newChar;             // empty leaves the field's blank
    };
    const Case cases[] = {
        {"CONFIG.RA", BbsMode::remoteAccess, nonZeroBytes(6331), "X"},
        {"CONFIG.PRO", BbsMode::proBoard, nonZeroBytes(2000), "X"},
        {"blank", BbsMode::proBoard, nonZeroBytes(2000), ""},
        {"same byte again", BbsMode::proBoard, fileWith(2000, {{1391, "#"}}), "#"},
        {"CONFIG.PRO ending with the prompt record", BbsMode::proBoard, nonZeroBytes(1391), "X"},
    };
    int number = 0;
    for (const auto& c : cases) {
        const std::string path = "C:\\BBS" + std::to_string(++number) + "\\CONFIG";
        fake.fileSystem.addDirectory("C:\\BBS" + std::to_string(number));
        fake.fileSystem.addFile(path, c.contents);
        state.bbsConfigPath = path;
        state.newChar = c.newChar;
        writePromptCharacter(state, c.mode, files);

        const auto offset = static_cast<std::size_t>((c.mode == BbsMode::remoteAccess ? raPromptRecord
                                                                                       : pbPromptRecord) - 1);
        const std::string& before = c.contents;
        const std::string after = fake.fileSystem.contents(path);
        ASSERT_EQ(after.size(), before.size()) << c.name;
        EXPECT_EQ(after[offset], c.newChar.empty() ? ' ' : c.newChar.front()) << c.name;
        // Bytes up to the old end of the file, other than the prompt record, are untouched.
        for (std::size_t i = 0; i < before.size(); ++i) {
            if (i != offset && after[i] != before[i]) {
                ADD_FAILURE() << c.name << ": offset " << i << " changed";
                break;
            }
        }
        EXPECT_FALSE(files.channelOpen());
        EXPECT_EQ(fake.fileSystem.openHandleCount(), 0);
    }
}

TEST_F(BbsConfigTest, WriteBackFailuresGoToTheErrorReportLeavingTheFile) {
    struct Case {
        std::string name;
        std::size_t length;  // of the file before the write-back
        std::function<void(platform::FakeFileSystem&)> arrange;
        RunErrorCode expected;
    };
    const auto nothing = [](auto&) {};
    const Case cases[] = {
        {"read-only file", 2000, [](auto& fs) { fs.setReadOnly(configPath); }, RunErrorCode::pathFileAccessError},
        {"held by another program", 2000,
         [](auto& fs) { fs.injectFailure(configPath, platform::HostOperation::open, DosError::sharingViolation); },
         RunErrorCode::permissionDenied},
        {"disk full", 2000,
         [](auto& fs) { fs.injectFailure(configPath, platform::HostOperation::write, DosError::diskFull); },
         RunErrorCode::diskFull},
        // The write-back never makes a file grow: one too short for the prompt record,
        // even by one byte, is no configuration to write into.
        {"short file", 100, nothing, RunErrorCode::badRecordNumber},
        {"one record short", 1390, nothing, RunErrorCode::badRecordNumber},
        {"empty file", 0, nothing, RunErrorCode::badRecordNumber},
        // Nor makes one: a file gone since the read pass stays gone.
        {"gone since the read", 2000, [](auto& fs) { (void)fs.remove(configPath); }, RunErrorCode::fileNotFound},
    };
    for (const auto& c : cases) {
        platform::FakePlatform local;
        FileServices localFiles{local.fileSystem, local.childPrograms, local.environment, false,
                                [](std::string_view) {}};
        const std::string contents = nonZeroBytes(c.length);
        local.fileSystem.addFile(configPath, contents);
        c.arrange(local.fileSystem);
        const bool existed = local.fileSystem.exists(configPath);
        state.bbsConfigPath = configPath;
        state.newChar = "X";
        EXPECT_TRUE(raisesRunError(c.expected, [&] { writePromptCharacter(state, BbsMode::proBoard, localFiles); }))
            << c.name;
        ASSERT_EQ(local.fileSystem.exists(configPath), existed) << c.name;
        if (existed) {
            EXPECT_EQ(local.fileSystem.contents(configPath), contents) << c.name;
        }
    }
}

// The prompt byte is held from before the read pass to after the write-back, on a
// lock's handle of its own: channel 1 opens the file for each pass all the same.
TEST_F(BbsConfigTest, ThePromptRecordIsLockedFromBeforeTheReadPassToAfterTheWriteBack) {
    const std::string path = "C:\\BBS\\CONFIG";
    for (const BbsMode mode : {BbsMode::remoteAccess, BbsMode::proBoard}) {
        platform::FakePlatform local;
        FileServices localFiles{local.fileSystem, local.childPrograms, local.environment, false,
                                [](std::string_view) {}};
        local.fileSystem.addFile(path, nonZeroBytes(3000));
        state = RunState{};
        state.bbsConfigPath = path;
        lockPromptRecord(state, mode, localFiles);
        readBbsConfig(state, mode, localFiles);
        state.newChar = "*";
        writePromptCharacter(state, mode, localFiles);
        const std::string lock = path + " " + std::to_string((mode == BbsMode::remoteAccess ? raPromptRecord
                                                                                            : pbPromptRecord) - 1);
        EXPECT_EQ(local.fileSystem.log,
                  (std::vector<std::string>{"lock " + lock, "open " + path + " readOnly", "open " + path + " writeOnly",
                                            "unlock " + lock}));
        EXPECT_TRUE(local.fileSystem.heldLocks().empty());
    }
}

// Without the lock (held by another program past the wait, or none to be had there)
// the run reads and writes as it would without one; a run that ends between the two
// passes lets go of the lock at its end.
TEST_F(BbsConfigTest, ARunWithoutTheLockGoesOnAndAnEndedRunLetsGoOfIt) {
    const std::string path = "C:\\BBS\\CONFIG";
    const std::function<void(platform::FakeFileSystem&)> withoutLock[] = {
        [&](auto& fs) { fs.holdLockElsewhere(path, pbPromptRecord - 1); },
        [&](auto& fs) { fs.setReadOnly(path); },
    };
    for (const auto& arrange : withoutLock) {
        platform::FakePlatform local;
        FileServices localFiles{local.fileSystem, local.childPrograms, local.environment, false,
                                [](std::string_view) {}};
        local.fileSystem.addFile(path, fileWith(2000, {{pbPromptRecord, ">"}}));
        arrange(local.fileSystem);
        state = RunState{};
        state.bbsConfigPath = path;
        lockPromptRecord(state, BbsMode::proBoard, localFiles);
        EXPECT_TRUE(local.fileSystem.heldLocks().empty());
        readBbsConfig(state, BbsMode::proBoard, localFiles);
        EXPECT_EQ(state.oldChar, ">");
    }
    platform::FakePlatform local;
    {
        FileServices localFiles{local.fileSystem, local.childPrograms, local.environment, false,
                                [](std::string_view) {}};
        local.fileSystem.addFile(path, nonZeroBytes(2000));
        state.bbsConfigPath = path;
        lockPromptRecord(state, BbsMode::proBoard, localFiles);
        readBbsConfig(state, BbsMode::proBoard, localFiles);
        EXPECT_EQ(local.fileSystem.heldLocks().size(), 1u);
    }
    EXPECT_TRUE(local.fileSystem.heldLocks().empty());
}

}  // namespace
}  // namespace glypher
