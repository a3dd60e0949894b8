// The control file reader over arbitrary files. It may end the run only with
// "Illegal function call" (the CHARACTERS keyword alone); otherwise it must fill the
// list and the flag with what the lines allow, close the file and change nothing.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "fake_platform.h"
#include "file_services.h"
#include "run_error.h"
#include "run_state.h"
#include "control_file_reader.h"

using glypher::fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const std::string_view text = bytes.substr(0, bytes.find('\x1a'));

    glypher::platform::FakePlatform fake;
    fake.fileSystem.addFile("C:\\GLYPHER.CTL", bytes);
    glypher::RunState state;
    {
        glypher::FileServices files(fake.fileSystem, fake.childPrograms, fake.environment, false, {});
        try {
            glypher::readControlFile(state, files);
            check(!files.channelOpen(), "the file is closed after the read");
        } catch (const glypher::RunError& error) {
            check(error.number == static_cast<int>(glypher::RunErrorCode::illegalFunctionCall),
                  "the only run error of the reader is \"Illegal function call\"");
        }
    }
    check(fake.fileSystem.openHandleCount() == 0, "no handle is left open");
    check(fake.fileSystem.contents("C:\\GLYPHER.CTL") == bytes, "the control file is only read");

    check(state.characterSet.size() <= text.size(), "the list comes from the file");
    check(state.characterSet.find_first_of(std::string_view("\0\r\n", 3)) == std::string::npos,
          "the list holds no zero byte and no line end");
    check(state.characterSet.find('\x1a') == std::string::npos, "the list ends before the end-of-text mark");
    check(state.cycleFlag.size() <= 1, "the flag is one character or none");
    if (!state.cycleFlag.empty()) {
        const char flag = state.cycleFlag.front();
        check(flag != ' ' && !(flag >= 'a' && flag <= 'z'), "the flag is upper-cased and not a blank");
        check(flag != '\r' && flag != '\n', "the flag is no line end");
    }
    return 0;
}
