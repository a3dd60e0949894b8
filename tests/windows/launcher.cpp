// Starts a Windows program with an exact environment block, for the tests under
// wine: a Unix shell cannot give a wine process its environment.
//
//   glypher_launch [--output-code-page N] <request file>
//
// The request file holds zero-terminated fields: the program, the working directory
// and the whole command line (in the ANSI code page), then the environment entries in
// order, in UTF-8: the block is handed over in UTF-16, the form Windows keeps it in.
// With --output-code-page the console's output code page is set first, as "chcp N"
// does. Standard input, output and error are handed on; the exit status is the
// program's, or 255 when it could not be started.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <cstdio>
#include <cstdlib>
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

std::wstring wideOf(const std::string& utf8) {
    if (utf8.empty()) return {};
    const int size = ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(size), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), size);
    return wide;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::string(argv[1]) == "--output-code-page") {
        ::SetConsoleOutputCP(static_cast<UINT>(std::strtoul(argv[2], nullptr, 10)));
        argv += 2;
        argc -= 2;
    }
    if (argc != 2) {
        std::fputs("usage: glypher_launch [--output-code-page N] <request file>\n", stderr);
        return 255;
    }
    std::ifstream in(argv[1], std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::vector<std::string> fields = fieldsOf(bytes);
    if (fields.size() < 3) {
        std::fputs("glypher_launch: the request needs a program, a directory and a command line\n", stderr);
        return 255;
    }
    std::wstring block;
    for (std::size_t i = 3; i < fields.size(); ++i) {
        block += wideOf(fields[i]);
        block += L'\0';
    }
    block += L'\0';
    if (fields.size() == 3) block += L'\0';  // an empty block still ends with two zeros

    std::string commandLine = fields[2];
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = ::GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = ::GetStdHandle(STD_OUTPUT_HANDLE);
    startup.hStdError = ::GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION started{};
    if (::CreateProcessA(fields[0].c_str(), commandLine.data(), nullptr, nullptr, TRUE, CREATE_UNICODE_ENVIRONMENT, block.data(),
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
