// The DOS platform: the environment block and the command tail of the PSP, the clock
// of function 2Ch, files through int 21h, child programs through EXEC of COMSPEC, the
// console through DOS and the BIOS keyboard, the screen in colour text video memory.
#pragma once

#include <string>
#include <vector>

#include "dos_file_system.h"
#include "null_display.h"
#include "platform.h"

namespace glypher::platform::dos {

class DosEnvironment : public Environment {
public:
    DosEnvironment();  // copies the block the PSP names
    std::string entry(std::size_t n) const override;
    bool namesInAnyCase() const override { return false; }

private:
    std::vector<std::string> entries_;
};

class DosCommandLine : public CommandLine {
public:
    DosCommandLine();  // copies the tail from the PSP before anything uses its buffer
    std::string commandTail() const override { return tail_; }

private:
    std::string tail_;
};

class DosClock : public Clock {
public:
    TimeOfDay timeOfDay() override;
    void waitForNextHundredth() override;
};

class DosChildPrograms : public ChildPrograms {
public:
    // The child writes to the console itself: DOS gives a program no pipe to read its
    // output through, so nothing is captured.
    Result<Outcome> run(const std::string& program, const std::string& tail, bool captureConsole) override;
};

class DosConsole : public Console {
public:
    DosConsole();
    bool inputIsConsole() const override { return inputIsConsole_; }
    bool outputIsConsole() const override { return outputIsConsole_; }
    void writeOutput(std::string_view bytes) override;
    std::string inTerminalCharacters(std::string_view codePage437) const override {
        return std::string(codePage437);
    }
    void flushOutput() override;
    void waitForKey() override;

private:
    bool inputIsConsole_;
    bool outputIsConsole_;
    std::string pending_;
};

// The 80x25 colour text screen at B800h, with the BIOS cursor.
class VideoMemoryDisplay : public Display {
public:
    void putCell(int row, int column, Cell cell) override;
    void putCells(int row, int column, const Cell* cells, int count) override;
    void clear(std::uint8_t attribute) override;
    void scrollUp(int first, int last, std::uint8_t attribute) override;
    void moveCursor(int row, int column) override;
    void flush() override {}
};

class DosPlatform {
public:
    Platform platform();

private:
    DosCommandLine commandLine_;  // first: the tail shares its place with the find buffer
    DosEnvironment environment_;
    DosClock clock_;
    DosFileSystem fileSystem_;
    DosChildPrograms childPrograms_;
    DosConsole console_;
    VideoMemoryDisplay videoMemory_;
    NullDisplay noDisplay_;
};

}  // namespace glypher::platform::dos
