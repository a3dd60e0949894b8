// The sequential line reader over arbitrary bytes. Whatever the file holds, the reader
// must end, deliver only bytes of the file in their order, never a zero byte, a CR,
// an LF nor anything from the end-of-text mark on, give no more lines than the text has
// line ends (plus a last line without one), and refuse to read past the end.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "fake_platform.h"
#include "file_services.h"
#include "run_error.h"

using glypher::fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const std::string_view text = bytes.substr(0, bytes.find('\x1a'));

    glypher::platform::FakePlatform fake;
    fake.fileSystem.addFile("C:\\INPUT.TXT", bytes);
    glypher::FileServices files(fake.fileSystem, fake.childPrograms, fake.environment, false, {});
    files.openForInput("INPUT.TXT");

    std::size_t position = 0;  // how far into the text the delivered bytes have come
    std::size_t lineEnds = 0;  // CR LF counted once
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n' || (text[i] == '\r' && (i + 1 == text.size() || text[i + 1] != '\n'))) ++lineEnds;
    }
    std::size_t lines = 0;
    while (!files.atEndOfFile()) {
        const std::string line = files.readLine();
        ++lines;
        check(lines <= lineEnds + 1, "no more lines than line ends, and one without an end");
        for (std::size_t i = 0; i < line.size(); ++i) {
            const char byte = line[i];
            check(byte != '\0', "a zero byte never reaches a line");
            check(byte != '\r' && byte != '\n', "a line holds no CR and no LF");
            const std::size_t found = text.find(byte, position);
            check(found != std::string_view::npos, "every delivered byte comes from the text, in order");
            position = found + 1;
        }
    }
    check(text.empty() == (lines == 0), "a non-empty text gives at least one line");
    bool refused = false;
    try {
        files.readLine();
    } catch (const glypher::RunError& error) {
        refused = error.number == static_cast<int>(glypher::RunErrorCode::inputPastEndOfFile);
    }
    check(refused, "reading at the end of the data is \"Input past end of file\"");
    files.closeChannel();
    check(fake.fileSystem.openHandleCount() == 0, "closing gives the handle back");
    check(fake.fileSystem.contents("C:\\INPUT.TXT") == bytes, "reading changes nothing");
    return 0;
}
