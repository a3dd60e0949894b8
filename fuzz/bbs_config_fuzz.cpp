// Both configuration readers and the write-back over files of any length up to
// 10,000 bytes. The first input byte picks the package, the second is the new
// character, the rest is the file. Whatever the file holds, the fields keep their
// limits, the old character is the byte at the prompt offset, and the write-back
// changes that one byte and nothing else.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "bbs_config.h"
#include "fuzz_check.h"
#include "fake_platform.h"
#include "file_services.h"
#include "run_error.h"
#include "run_state.h"

using glypher::fuzz::check;

namespace {

constexpr std::size_t longestFile = 10000;

// The byte at a record, or the zero byte that a record beyond the end reads as.
char recordByte(std::string_view file, std::int32_t record) {
    const auto offset = static_cast<std::size_t>(record - 1);
    return offset < file.size() ? file[offset] : '\0';
}

void checkZeroTerminated(const std::string& text, std::size_t longest) {
    check(text.size() <= longest, "a zero-terminated field stays within its records");
    check(text.find('\0') == std::string::npos, "a zero-terminated field holds no zero byte");
    check(text.empty() || text.back() != ' ', "a zero-terminated field has no trailing blank");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2 || size - 2 > longestFile) return -1;
    const bool remoteAccess = (data[0] & 1) != 0;
    const char newByte = static_cast<char>(data[1]);
    const std::string before(reinterpret_cast<const char*>(data + 2), size - 2);
    const glypher::BbsMode mode = remoteAccess ? glypher::BbsMode::remoteAccess : glypher::BbsMode::proBoard;
    const std::int32_t promptRecord = remoteAccess ? glypher::raPromptRecord : glypher::pbPromptRecord;
    const std::string path = remoteAccess ? "C:\\RA\\CONFIG.RA" : "C:\\PB\\CONFIG.PRO";

    glypher::platform::FakePlatform fake;
    fake.fileSystem.addFile(path, before);
    glypher::FileServices files(fake.fileSystem, fake.childPrograms, fake.environment, false, {});
    glypher::RunState state;
    state.bbsConfigPath = path;

    glypher::readBbsConfig(state, mode, files);
    check(!files.channelOpen(), "the read pass closes the file");
    check(fake.fileSystem.contents(path) == before, "the read pass changes nothing");
    check(state.oldChar == std::string(1, recordByte(before, promptRecord)),
          "the old character is the one byte at the prompt record");
    if (remoteAccess) {
        const auto length = [&](std::int32_t record) {
            return static_cast<std::size_t>(static_cast<std::uint8_t>(recordByte(before, record)));
        };
        check(state.bbsName.size() == length(glypher::raNameRecord), "the name has its length byte's length");
        check(state.sysopName.size() == length(glypher::raSysopRecord), "the sysop has its length byte's length");
        check(state.bbsLocation.size() == length(glypher::raLocationRecord),
              "the location has its length byte's length");
    } else {
        checkZeroTerminated(state.sysopName, 35);
        checkZeroTerminated(state.bbsLocation, 72);
        checkZeroTerminated(state.bbsName, 268);
    }

    state.newChar = std::string_view(&newByte, 1);
    const auto promptOffset = static_cast<std::size_t>(promptRecord - 1);
    if (before.size() <= promptOffset) {
        // Too short to hold the prompt record: the file is left as it is.
        bool refused = false;
        try {
            glypher::writePromptCharacter(state, mode, files);
        } catch (const glypher::RunError& error) {
            refused = error.number == static_cast<int>(glypher::RunErrorCode::badRecordNumber);
        }
        check(refused, "a file too short for the prompt record is refused with \"Bad record number\"");
        check(fake.fileSystem.contents(path) == before, "a refused write-back changes nothing");
        return 0;
    }
    glypher::writePromptCharacter(state, mode, files);
    check(!files.channelOpen(), "the write-back closes the file");
    const std::string after = fake.fileSystem.contents(path);
    check(after.size() == before.size(), "the file keeps its length");
    check(after[promptOffset] == newByte, "the new character stands at the prompt record");
    for (std::size_t offset = 0; offset < after.size(); ++offset) {
        check(offset == promptOffset || after[offset] == before[offset], "no other byte changes");
    }
    return 0;
}
