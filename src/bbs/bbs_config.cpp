#include "bbs_config.h"

#include <string_view>

#include "run_error.h"

namespace glypher {
namespace {

// One record, read through the run's one-character field.
std::uint8_t readByte(FileServices& files, RunState& state, std::int32_t record) {
    const char byte = static_cast<char>(files.readRecordByte(record));
    state.byteBuffer = std::string_view(&byte, 1);
    return state.byteBuffer.byte();
}

std::int32_t promptRecord(BbsMode mode) {
    return mode == BbsMode::remoteAccess ? raPromptRecord : pbPromptRecord;
}

}  // namespace

std::string readLengthPrefixed(FileServices& files, RunState& state, std::int32_t lengthRecord) {
    const std::int32_t length = readByte(files, state, lengthRecord);
    std::string text;
    for (std::int32_t record = lengthRecord + 1; record <= lengthRecord + length; ++record) {
        text.push_back(static_cast<char>(readByte(files, state, record)));
    }
    return text;
}

std::string readZeroTerminated(FileServices& files, RunState& state, std::int32_t firstRecord,
                               std::int32_t lastRecord) {
    std::string text;
    for (std::int32_t record = firstRecord; record <= lastRecord; ++record) {
        const std::uint8_t byte = readByte(files, state, record);
        if (byte == 0) {
            break;
        }
        text.push_back(static_cast<char>(byte));
    }
    const auto end = text.find_last_not_of(' ');
    text.erase(end == std::string::npos ? 0 : end + 1);
    return text;
}

// Runs at once (the nodes of one BBS) share the file, and each steps the prompt
// character on from the one it read: the prompt byte is locked from before the read
// pass until after the write-back, so that no run reads it between another's read and
// write. The lock has a handle of its own, no channel: channel 1 still opens and
// closes the file for each pass, so each pass meets the file that stands at its name
// then, nothing is written but the one byte, and a lock that cannot be had changes
// nothing but the waiting.
void lockPromptRecord(const RunState& state, BbsMode mode, FileServices& files) {
    files.lockRecord(state.bbsConfigPath, promptRecord(mode));
}

void readBbsConfig(RunState& state, BbsMode mode, FileServices& files) {
    // The file was there a moment ago; one that has gone since is not made anew.
    files.openRecordsForRead(state.bbsConfigPath, FileServices::IfMissing::raise);
    if (mode == BbsMode::remoteAccess) {
        state.bbsName = readLengthPrefixed(files, state, raNameRecord);
        state.sysopName = readLengthPrefixed(files, state, raSysopRecord);
        state.bbsLocation = readLengthPrefixed(files, state, raLocationRecord);
    } else {
        state.sysopName = readZeroTerminated(files, state, pbSysopFirst, pbSysopLast);
        state.bbsLocation = readZeroTerminated(files, state, pbLocationFirst, pbLocationLast);
        state.bbsName = readZeroTerminated(files, state, pbNameFirst, pbNameLast);
    }
    readByte(files, state, promptRecord(mode));
    state.oldChar = state.byteBuffer.text();
    files.closeChannel();
}

void writePromptCharacter(const RunState& state, BbsMode mode, FileServices& files) {
    files.closeChannel();
    // The write-back changes one byte of a configuration file and nothing else: a file
    // that has gone is not made anew, and one too short to hold the prompt record,
    // which the BBS could not read as its configuration, is not grown to hold it.
    files.openRecordsForWrite(state.bbsConfigPath, FileServices::IfMissing::raise);
    if (files.recordCount() < static_cast<std::uint64_t>(promptRecord(mode))) {
        raiseRunError(RunErrorCode::badRecordNumber);
    }
    files.writeRecordByte(promptRecord(mode), state.newChar.byte());
    files.closeChannel();
    files.releaseRecordLock();
}

}  // namespace glypher
