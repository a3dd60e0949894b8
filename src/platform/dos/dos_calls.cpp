#include "dos_calls.h"

namespace glypher::platform::dos {

namespace {

// A call that met a critical error (a locked region, a write-protected or not-ready
// drive) fails with 53h, "fail on INT 24", when the program's handler answers Fail; the
// error behind it is DOS's extended error (59h), asked for before any other call.
constexpr std::uint16_t failedOnCriticalError = 0x53;

std::uint16_t extendedError() {
    // 59h loses CL, DX, SI, DI, BP, DS and ES.
    std::uint16_t ax = 0x5900, bx = 0;
    asm volatile("pushl %%ebp\n\tpushw %%ds\n\tpushw %%es\n\tint $0x21\n\tpopw %%es\n\tpopw %%ds\n\tpopl %%ebp"
                 : "+a"(ax), "+b"(bx)
                 :
                 : "ecx", "edx", "esi", "edi", "memory", "cc");
    return ax;
}

Registers withFailureResolved(Registers out) {
    if (out.carry && out.ax == failedOnCriticalError) out.ax = extendedError();
    return out;
}

}  // namespace

Registers callDos(Registers in) {
    std::uint8_t carry = 0;
    asm volatile("int $0x21\n\tsetc %0"
                 : "=qm"(carry), "+a"(in.ax), "+b"(in.bx), "+c"(in.cx), "+d"(in.dx), "+S"(in.si), "+D"(in.di)
                 :
                 : "memory", "cc");
    in.carry = carry != 0;
    return withFailureResolved(in);
}

Registers callVideoBios(Registers in) {
    // Some BIOSes lose BP in int 10h.
    asm volatile("pushl %%ebp\n\tint $0x10\n\tpopl %%ebp"
                 : "+a"(in.ax), "+b"(in.bx), "+c"(in.cx), "+d"(in.dx), "+S"(in.si), "+D"(in.di)
                 :
                 : "memory", "cc");
    return in;
}

bool keyWaiting() {
    std::uint8_t waiting = 0;
    std::uint16_t ax = 0x0100;
    asm volatile("int $0x16\n\tsetnz %0" : "=qm"(waiting), "+a"(ax) : : "cc");
    return waiting != 0;
}

void readKey() {
    std::uint16_t ax = 0x0000;
    asm volatile("int $0x16" : "+a"(ax) : : "cc");
}

void waitMicroseconds(std::uint32_t microseconds) {
    std::uint16_t ax = 0x8600;
    std::uint16_t high = static_cast<std::uint16_t>(microseconds >> 16);
    std::uint16_t low = static_cast<std::uint16_t>(microseconds & 0xFFFF);
    asm volatile("int $0x15" : "+a"(ax), "+c"(high), "+d"(low) : : "memory", "cc");
}

std::uint16_t pspSegment() {
    std::uint16_t segment = 0;
    asm volatile("movw %%cs:glypherPspSegment, %0" : "=r"(segment));
    return segment;
}

std::uint16_t ownSegment() {
    std::uint16_t segment = 0;
    asm volatile("movw %%ds, %0" : "=r"(segment));
    return segment;
}

void copyFromFar(std::uint16_t segment, std::uint16_t offset, void* to, std::uint16_t size) {
    std::uint32_t source = offset, target = offsetOf(to), count = size;
    asm volatile("pushw %%ds\n\tmovw %w3, %%ds\n\trep movsb\n\tpopw %%ds"
                 : "+S"(source), "+D"(target), "+c"(count)
                 : "r"(segment)
                 : "memory");
}

void writeFarWord(std::uint16_t segment, std::uint16_t offset, std::uint16_t word) {
    asm volatile("movw %w0, %%fs\n\tmovw %w2, %%fs:(%w1)" : : "r"(segment), "b"(offset), "r"(word) : "memory");
}

void copyWordsToFar(std::uint16_t segment, std::uint16_t offset, const void* from, std::uint16_t count) {
    std::uint32_t target = offset, source = offsetOf(from), total = count;
    asm volatile("pushw %%es\n\tmovw %w3, %%es\n\trep movsw\n\tpopw %%es"
                 : "+D"(target), "+S"(source), "+c"(total)
                 : "r"(segment)
                 : "memory");
}

void fillFarWords(std::uint16_t segment, std::uint16_t offset, std::uint16_t word, std::uint16_t count) {
    std::uint32_t target = offset, total = count;
    asm volatile("pushw %%es\n\tmovw %w2, %%es\n\trep stosw\n\tpopw %%es"
                 : "+D"(target), "+c"(total)
                 : "r"(segment), "a"(word)
                 : "memory");
}

void moveFarWords(std::uint16_t segment, std::uint16_t to, std::uint16_t from, std::uint16_t count) {
    std::uint32_t target = to, source = from, total = count;
    asm volatile("pushw %%ds\n\tpushw %%es\n\tmovw %w3, %%ds\n\tmovw %w3, %%es\n\trep movsw\n\tpopw %%es\n\tpopw %%ds"
                 : "+D"(target), "+S"(source), "+c"(total)
                 : "r"(segment)
                 : "memory");
}

}  // namespace glypher::platform::dos


namespace glypher::platform::dos {

Registers startChild(std::uint16_t nameOffset, std::uint16_t blockOffset) {
    Registers out;
    std::uint16_t carry = 0;
    out.ax = 0x4B00;
    out.bx = blockOffset;
    asm volatile(
        "pushl %%ebp\n\t"
        "pushw %%ds\n\t"
        "pushw %%es\n\t"
        "movl %%esp, %%cs:glypherExecStack\n\t"
        "int $0x21\n\t"
        "movw %%cs:glypherDataSegment, %%bx\n\t"
        "movw %%bx, %%ss\n\t"
        "movl %%cs:glypherExecStack, %%esp\n\t"
        "popw %%es\n\t"
        "popw %%ds\n\t"
        "popl %%ebp\n\t"
        "setc %%cl"
        : "+a"(out.ax), "+b"(out.bx), "=c"(carry), "+d"(nameOffset)
        :
        : "esi", "edi", "memory", "cc");
    out.carry = (carry & 0xFF) != 0;
    return withFailureResolved(out);
}

}  // namespace glypher::platform::dos
