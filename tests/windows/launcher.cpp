// Starts a Windows program with an exact environment block, for the tests under
// wine: a Unix shell cannot give a wine process its environment.
//
//   glypher_launch <request file>
//
// The request file holds zero-terminated fields: the program, the working directory,
// the whole command line, then the environment entries in order. Standard input,
// output and error are handed on; the exit status is the program's, or 255 when it
// could not be started.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

std::vector<std::string> fieldsOf(const std::string& bytes) {
    std::vector<std::string> fields;
    std::size_t start = 0;
    while (start < bytes.size()) {
        const std::size_t end = bytes.find('\0', start);
        if (end == std::string::npos) {
            fields.push_back(bytes.substr(start));
            break;
        }
        fields.push_back(bytes.substr(start, end - start));
        start = end + 1;
    }
    return fields;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: glypher_launch <request file>\n", stderr);
        return 255;
    }
    std::ifstream in(argv[1], std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::vector<std::string> fields = fieldsOf(bytes);
    if (fields.size() < 3) {
        std::fputs("glypher_launch: the request needs a program, a directory and a command line\n", stderr);
        return 255;
    }
    std::string block;
    for (std::size_t i = 3; i < fields.size(); ++i) {
        block += fields[i];
        block += '\0';
    }
    block += '\0';
    if (fields.size() == 3) block += '\0';  // an empty block still ends with two zeros

    std::string commandLine = fields[2];
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = ::GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = ::GetStdHandle(STD_OUTPUT_HANDLE);
    startup.hStdError = ::GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION started{};
    if (::CreateProcessA(fields[0].c_str(), commandLine.data(), nullptr, nullptr, TRUE, 0, block.data(),
                         fields[1].c_str(), &startup, &started) == 0) {
        std::fprintf(stderr, "glypher_launch: CreateProcess failed with error %lu\n", ::GetLastError());
        return 255;
    }
    ::WaitForSingleObject(started.hProcess, INFINITE);
    DWORD exitCode = 255;
    ::GetExitCodeProcess(started.hProcess, &exitCode);
    ::CloseHandle(started.hThread);
    ::CloseHandle(started.hProcess);
    return static_cast<int>(exitCode);
}
