// The calls into DOS (int 21h) and the BIOS that the DOS platform makes, with the
// registers they take. The program is small-model: data and stack share one segment
// (DS = ES = SS), so a near pointer to data is the offset DOS wants in DS:DX. The start
// code keeps the PSP's and the data's segments, and the stack during EXEC, in the code
// segment (glypherPspSegment, glypherDataSegment, glypherExecStack).
#pragma once

#include <cstdint>

namespace glypher::platform::dos {

struct Registers {
    std::uint16_t ax = 0, bx = 0, cx = 0, dx = 0, si = 0, di = 0;
    bool carry = false;  // DOS sets the carry flag on failure, with the error code in AX
};

// A call failed at a critical error (answered Fail by the program's own handler, which
// the start code installs) gives the error behind it in AX, as any other failure does.
Registers callDos(Registers in);
Registers callVideoBios(Registers in);  // int 10h
bool keyWaiting();  // int 16h function 01h: a key is waiting
void readKey();     // int 16h function 00h: takes the next key, waiting for one
// int 15h function 86h: waits the microseconds, by the AT BIOS's real-time clock; the
// DOS clock steps only every 55 ms, too coarse for a wait of a few milliseconds.
void waitMicroseconds(std::uint32_t microseconds);

// EXEC (4Bh) of the program named at DS:nameOffset with the parameter block at
// ES:blockOffset; the stack and segments are put back whatever DOS leaves. A failure
// comes as callDos gives it.
Registers startChild(std::uint16_t nameOffset, std::uint16_t blockOffset);

inline std::uint16_t offsetOf(const void* pointer) {
    return static_cast<std::uint16_t>(reinterpret_cast<std::uintptr_t>(pointer));
}
std::uint16_t ownSegment();  // the data segment
std::uint16_t pspSegment();
// Copies size bytes from segment:offset into the program's own memory.
void copyFromFar(std::uint16_t segment, std::uint16_t offset, void* to, std::uint16_t size);
// Writes one 16-bit word at segment:offset (the video memory).
void writeFarWord(std::uint16_t segment, std::uint16_t offset, std::uint16_t word);
// Words of the data segment copied to segment:offset on.
void copyWordsToFar(std::uint16_t segment, std::uint16_t offset, const void* from, std::uint16_t count);
// count words of the value from segment:offset on.
void fillFarWords(std::uint16_t segment, std::uint16_t offset, std::uint16_t word, std::uint16_t count);
// count words from segment:from to segment:to, the target below the source.
void moveFarWords(std::uint16_t segment, std::uint16_t to, std::uint16_t from, std::uint16_t count);

}  // namespace glypher::platform::dos
