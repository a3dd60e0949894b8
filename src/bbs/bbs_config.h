// The fields of CONFIG.RA and CONFIG.PRO that the program reads, and the one
// prompt byte that it writes.
#pragma once

#include <cstdint>
#include <string>

#include "file_services.h"
#include "run_state.h"

namespace glypher {

// CONFIG.RA: the record of each field's length byte, and the prompt character.
inline constexpr std::int32_t raNameRecord = 1259;
inline constexpr std::int32_t raSysopRecord = 1375;
inline constexpr std::int32_t raLocationRecord = 2504;
inline constexpr std::int32_t raPromptRecord = 2696;

// CONFIG.PRO: the first and last record of each zero-terminated field, and the
// prompt character.
inline constexpr std::int32_t pbSysopFirst = 82;
inline constexpr std::int32_t pbSysopLast = 116;
inline constexpr std::int32_t pbLocationFirst = 1551;
inline constexpr std::int32_t pbLocationLast = 1622;
inline constexpr std::int32_t pbNameFirst = 1355;
inline constexpr std::int32_t pbNameLast = 1622;
inline constexpr std::int32_t pbPromptRecord = 1391;

// Locks the mode's prompt record of bbsConfigPath against other runs until
// writePromptCharacter has written it back (or the run ends), waiting a bounded time
// for a run that holds it; without the lock the run goes on all the same.
void lockPromptRecord(const RunState& state, BbsMode mode, FileServices& files);
// Reads bbsName, sysopName, bbsLocation and oldChar from bbsConfigPath; the file is
// closed again afterwards.
void readBbsConfig(RunState& state, BbsMode mode, FileServices& files);
// Writes newChar at the mode's prompt record, the only byte ever written there, and
// lets go of the lock of lockPromptRecord.
void writePromptCharacter(const RunState& state, BbsMode mode, FileServices& files);

// The text after the length byte at lengthRecord, as many bytes as it says, exactly
// as stored. Reads from the records file open on channel 1.
std::string readLengthPrefixed(FileServices& files, RunState& state, std::int32_t lengthRecord);
// The bytes from firstRecord up to the first zero byte, never past lastRecord, with
// trailing blanks removed. Reads from the records file open on channel 1.
std::string readZeroTerminated(FileServices& files, RunState& state, std::int32_t firstRecord,
                               std::int32_t lastRecord);

}  // namespace glypher
