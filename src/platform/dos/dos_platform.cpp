#include "dos_platform.h"

#include <cstddef>
#include <cstring>

#include "dos_calls.h"
#include "dos_errors.h"
#include "program_exit.h"

namespace glypher::platform::dos {
namespace {

// Fields of the program's PSP.
constexpr std::uint16_t environmentSegmentField = 0x2C;
constexpr std::uint16_t commandTailField = 0x80;
constexpr std::uint16_t videoSegment = 0xB800;
constexpr int rows = 25;
constexpr int columns = 80;

std::uint16_t cellOffset(int row, int column) {
    return static_cast<std::uint16_t>(((row - 1) * columns + (column - 1)) * 2);
}

std::uint16_t cellWord(std::uint8_t byte, std::uint8_t attribute) {
    return static_cast<std::uint16_t>(byte | (attribute << 8));
}

std::uint16_t deviceInformation(std::uint16_t handle) {
    Registers in;
    in.ax = 0x4400;
    in.bx = handle;
    const Registers out = callDos(in);
    return out.carry ? 0 : out.dx;
}

}  // namespace

DosEnvironment::DosEnvironment() {
    std::uint16_t segment = 0;
    copyFromFar(pspSegment(), environmentSegmentField, &segment, sizeof segment);
    if (segment == 0) return;
    // Entries, each ended by a zero byte, up to the empty one; the block is at most 32 KB.
    // It is read in pieces, not byte by byte: a far copy costs as much for one byte.
    std::string entry;
    char piece[256];
    for (std::uint16_t start = 0; start < 0x8000; start = static_cast<std::uint16_t>(start + sizeof piece)) {
        copyFromFar(segment, start, piece, sizeof piece);
        const char* next = piece;
        const char* const end = piece + sizeof piece;
        for (;;) {
            const auto* zero = static_cast<const char*>(std::memchr(next, '\0', static_cast<std::size_t>(end - next)));
            if (zero == nullptr) {
                entry.append(next, static_cast<std::size_t>(end - next));
                break;
            }
            entry.append(next, static_cast<std::size_t>(zero - next));
            next = zero + 1;
            if (entry.empty()) return;
            entries_.push_back(std::move(entry));
            entry.clear();
        }
    }
}

std::string DosEnvironment::entry(std::size_t n) const {
    return n >= 1 && n <= entries_.size() ? entries_[n - 1] : std::string{};
}

DosCommandLine::DosCommandLine() {
    std::uint8_t tail[128] = {};
    copyFromFar(pspSegment(), commandTailField, tail, sizeof tail);
    const std::size_t length = tail[0] < 127 ? tail[0] : 127;
    for (std::size_t i = 1; i <= length && tail[i] != '\r' && tail[i] != '\0'; ++i) {
        tail_.push_back(static_cast<char>(tail[i]));
    }
}

TimeOfDay DosClock::timeOfDay() {
    Registers in;
    in.ax = 0x2C00;
    const Registers out = callDos(in);
    return {out.cx >> 8, out.cx & 0xFF, out.dx >> 8, out.dx & 0xFF};
}

void DosClock::waitForNextHundredth() {
    const TimeOfDay start = timeOfDay();
    for (;;) {
        const TimeOfDay now = timeOfDay();
        if (now.hundredths != start.hundredths || now.second != start.second || now.minute != start.minute ||
            now.hour != start.hour) {
            return;
        }
    }
}

Result<ChildPrograms::Outcome> DosChildPrograms::run(const std::string& program, const std::string& tail, bool) {
    // EXEC's command tail: a length byte, the text, a carriage return.
    std::uint8_t tailBuffer[128] = {};
    const std::size_t length = tail.size() < 126 ? tail.size() : 126;
    tailBuffer[0] = static_cast<std::uint8_t>(length);
    for (std::size_t i = 0; i < length; ++i) tailBuffer[i + 1] = static_cast<std::uint8_t>(tail[i]);
    tailBuffer[length + 1] = '\r';
    std::uint8_t blankFcb[16] = {};
    for (int i = 1; i < 12; ++i) blankFcb[i] = ' ';
    const std::uint16_t segment = ownSegment();
    struct ParameterBlock {
        std::uint16_t environment;  // 0: the child gets a copy of ours
        std::uint16_t tailOffset, tailSegment;
        std::uint16_t fcb1Offset, fcb1Segment;
        std::uint16_t fcb2Offset, fcb2Segment;
    } __attribute__((packed)) block{0, offsetOf(tailBuffer), segment, offsetOf(blankFcb), segment,
                                    offsetOf(blankFcb), segment};
    const std::string name = program;  // zero-terminated by std::string
    const auto result = startChild(offsetOf(name.c_str()), offsetOf(&block));
    if (result.carry) return {{}, errorFor(result.ax, HostOperation::startProgram)};
    Registers in;
    in.ax = 0x4D00;
    return {{callDos(in).ax & 0xFF, {}}, DosError::none};
}

DosConsole::DosConsole()
    : inputIsConsole_((deviceInformation(0) & 0x81) == 0x81),
      outputIsConsole_((deviceInformation(1) & 0x82) == 0x82) {}

void DosConsole::writeOutput(std::string_view bytes) {
    pending_.append(bytes);
    if (pending_.size() >= 512) flushOutput();
}

void DosConsole::flushOutput() {
    std::size_t sent = 0;
    while (sent < pending_.size()) {
        Registers in;
        in.ax = 0x4000;
        in.bx = 1;
        in.cx = static_cast<std::uint16_t>(pending_.size() - sent);
        in.dx = offsetOf(pending_.data() + sent);
        const Registers out = callDos(in);
        if (out.carry || out.ax == 0) break;  // nowhere to put it: the rest is dropped
        sent += out.ax;
    }
    pending_.clear();
}

void DosConsole::waitForKey() {
    // A short pause, so that a key pressed a moment before the report is not taken for
    // an answer to it, then every key typed so far is discarded. The pause is timed by
    // the BIOS: the DOS clock steps only with the timer's tick (55 ms), so counting its
    // hundredths would make it many times longer.
    waitMicroseconds(static_cast<std::uint32_t>(keyWaitPauseMilliseconds) * 1000u);
    while (keyWaiting()) readKey();
    readKey();
}

void VideoMemoryDisplay::putCell(int row, int column, Cell cell) {
    writeFarWord(videoSegment, cellOffset(row, column), cellWord(cell.byte, cell.attribute));
}

// A cell is its byte and then its attribute, as video memory holds it.
static_assert(sizeof(Cell) == 2 && offsetof(Cell, byte) == 0 && offsetof(Cell, attribute) == 1);

void VideoMemoryDisplay::putCells(int row, int column, const Cell* cells, int count) {
    copyWordsToFar(videoSegment, cellOffset(row, column), cells, static_cast<std::uint16_t>(count));
}

void VideoMemoryDisplay::clear(std::uint8_t attribute) {
    fillFarWords(videoSegment, 0, cellWord(' ', attribute), rows * columns);
}

void VideoMemoryDisplay::scrollUp(int first, int last, std::uint8_t attribute) {
    moveFarWords(videoSegment, cellOffset(first, 1), cellOffset(first + 1, 1),
                 static_cast<std::uint16_t>((last - first) * columns));
    fillFarWords(videoSegment, cellOffset(last, 1), cellWord(' ', attribute), columns);
}

void VideoMemoryDisplay::moveCursor(int row, int column) {
    // The pending position past column 80 shows the cursor on column 80.
    Registers in;
    in.ax = 0x0200;
    in.bx = 0;
    in.dx = static_cast<std::uint16_t>(((row - 1) << 8) | ((column > columns ? columns : column) - 1));
    callVideoBios(in);
}

Platform DosPlatform::platform() {
    Display& display = console_.outputIsConsole() ? static_cast<Display&>(videoMemory_) : noDisplay_;
    return Platform{environment_, commandLine_, clock_, fileSystem_, fileSystem_, childPrograms_, console_, display};
}

}  // namespace glypher::platform::dos

namespace glypher::platform {

void exitProgram() {
    dos::Registers in;
    in.ax = 0x4C00;
    dos::callDos(in);
    __builtin_unreachable();
}

}  // namespace glypher::platform
