"""Every function that the program imports is one that Windows XP has: the import
table (objdump -p) against a list kept here, each function with the oldest Windows
that has it. A function that is not listed fails the test; one newer than XP belongs
in the program only where it is looked up at run time, with a fallback. The header
must not name a newer system either."""

import os
import re
import subprocess
import unittest

import wine_harness

# The Windows versions in order; XP is the oldest the programs are for.
VERSIONS = ["NT 3.1", "NT 3.5", "NT 3.51", "NT 4.0", "2000", "XP", "XP x64", "Vista", "7"]
OLDEST_FOR_THE_PROGRAMS = "XP x64"  # the first 64-bit Windows; XP itself for the 32-bit program

KERNEL32 = {
    # The program's own calls.
    "CloseHandle": "NT 3.1", "CreateFileA": "NT 3.1", "CreatePipe": "NT 3.1", "CreateProcessA": "NT 3.1",
    "DeleteFileA": "NT 3.1", "FindClose": "NT 3.1", "FindFirstFileA": "NT 3.1",
    # Its lookups that ask for no level or flag newer than NT 4.0 are XP's, too.
    "FindFirstFileExA": "NT 4.0",
    "FindNextFileA": "NT 3.1", "FreeEnvironmentStringsA": "NT 3.1", "FreeEnvironmentStringsW": "NT 3.1",
    "GetCommandLineA": "NT 3.1", "GetEnvironmentStringsW": "NT 3.1",
    "GetConsoleMode": "NT 3.1", "GetConsoleScreenBufferInfo": "NT 3.1", "GetCurrentDirectoryA": "NT 3.1",
    "GetDriveTypeA": "NT 3.1", "GetFileInformationByHandle": "NT 3.1", "LockFileEx": "NT 3.1",
    "UnlockFileEx": "NT 3.1", "GetEnvironmentStrings": "NT 3.1", "GetExitCodeProcess": "NT 3.1",
    "GetFileAttributesA": "NT 3.1", "GetFileType": "NT 3.1", "GetFullPathNameA": "NT 3.1",
    "GetHandleInformation": "NT 3.51", "GetLastError": "NT 3.1", "GetLocalTime": "NT 3.1",
    "GetModuleHandleA": "NT 3.1", "GetNumberOfConsoleInputEvents": "NT 3.1", "GetProcAddress": "NT 3.1",
    "GetStdHandle": "NT 3.1", "GetTickCount": "NT 3.1", "ReadConsoleInputA": "NT 3.1",
    "ReadConsoleOutputW": "NT 3.1", "ReadFile": "NT 3.1", "SetConsoleCtrlHandler": "NT 3.1",
    "SetConsoleCursorPosition": "NT 3.1", "SetConsoleMode": "NT 3.1", "SetConsoleTextAttribute": "NT 3.1",
    "SetFileApisToOEM": "NT 3.1", "SetFilePointerEx": "2000", "SetHandleInformation": "NT 3.51",
    "GetFileSizeEx": "2000", "GetFileAttributesExA": "NT 4.0", "GetLogicalDrives": "NT 3.1",
    # The threads of the drive walk, through the thread library's clocks.
    "FileTimeToSystemTime": "NT 3.1", "GetProcessTimes": "NT 3.5", "GetSystemTimeAdjustment": "NT 3.5",
    "GetThreadTimes": "NT 3.5", "QueryPerformanceCounter": "2000", "QueryPerformanceFrequency": "2000",
    "SetSystemTime": "NT 3.1",
    "Sleep": "NT 3.1", "WaitForSingleObject": "NT 3.1", "WriteConsoleOutputW": "NT 3.1", "WriteConsoleW": "NT 3.1", "WriteFile": "NT 3.1",
    # The C and C++ runtime, the thread library and the start-up code.
    "AddVectoredExceptionHandler": "XP", "RemoveVectoredExceptionHandler": "XP",
    "CreateEventA": "NT 3.1", "CreateSemaphoreA": "NT 3.1", "DeleteCriticalSection": "NT 3.1",
    "DuplicateHandle": "NT 3.1", "EnterCriticalSection": "NT 3.1", "FormatMessageA": "NT 3.1",
    "FreeLibrary": "NT 3.1", "GetCurrentProcess": "NT 3.1", "GetCurrentProcessId": "NT 3.1",
    "GetCurrentThread": "NT 3.1", "GetCurrentThreadId": "NT 3.1", "GetModuleHandleW": "NT 3.1",
    "GetProcessAffinityMask": "NT 3.5", "GetStartupInfoA": "NT 3.1", "GetSystemTimeAsFileTime": "NT 3.5",
    "GetThreadContext": "NT 3.1", "GetThreadPriority": "NT 3.1", "InitializeCriticalSection": "NT 3.1",
    "IsDBCSLeadByteEx": "2000", "IsDebuggerPresent": "NT 4.0", "LeaveCriticalSection": "NT 3.1",
    "LoadLibraryA": "NT 3.1", "LoadLibraryW": "NT 3.1", "LocalFree": "NT 3.1", "MultiByteToWideChar": "NT 3.1",
    "OpenProcess": "NT 3.1", "OutputDebugStringA": "NT 3.1", "RaiseException": "NT 3.1",
    "ReleaseSemaphore": "NT 3.1", "ResetEvent": "NT 3.1", "ResumeThread": "NT 3.1", "SetEvent": "NT 3.1",
    "SetLastError": "NT 3.1", "SetProcessAffinityMask": "NT 3.5", "SetThreadContext": "NT 3.1",
    "SetThreadPriority": "NT 3.1", "SetUnhandledExceptionFilter": "NT 3.1", "SuspendThread": "NT 3.1",
    "TlsAlloc": "NT 3.1", "TlsGetValue": "NT 3.1", "TlsSetValue": "NT 3.1", "TryEnterCriticalSection": "NT 4.0",
    "VirtualProtect": "NT 3.1", "VirtualQuery": "NT 3.1", "WaitForMultipleObjects": "NT 3.1",
    "WideCharToMultiByte": "NT 3.1",
    # The 64-bit unwinding of exceptions, in kernel32 since the first 64-bit Windows.
    "RtlCaptureContext": "XP x64", "RtlLookupFunctionEntry": "XP x64", "RtlUnwindEx": "XP x64",
    "RtlVirtualUnwind": "XP x64", "__C_specific_handler": "XP x64",
}

# msvcrt.dll as XP ships it (version 7.0); the 32-bit and 64-bit names of the start-up
# data differ.
MSVCRT = {name: "XP" for name in (
    "___lc_codepage_func", "___mb_cur_max_func", "__getmainargs", "__initenv", "__iob_func", "__mb_cur_max",
    "__p__acmdln", "__p__commode", "__p__fmode", "__set_app_type", "__setusermatherr", "_acmdln", "_amsg_exit",
    "_beginthreadex", "_cexit", "_close", "_commode", "_endthreadex", "_errno", "_fmode", "_initterm", "_iob",
    "_onexit", "_read", "_setjmp", "_setjmp3", "_strdup", "_ultoa", "abort", "atoi", "calloc", "exit", "fprintf",
    "fputc", "fputs", "free", "fwrite", "localeconv", "longjmp", "malloc", "memchr", "memcmp", "memcpy", "memmove",
    "memset", "printf", "realloc", "setlocale", "signal", "strchr", "strcmp", "strerror", "strlen", "strncmp",
    "vfprintf", "wcslen")}
MSVCRT["__C_specific_handler"] = "XP x64"

ALLOWED = {"kernel32.dll": KERNEL32, "msvcrt.dll": MSVCRT}

_IMPORT_LINE = re.compile(r"^\t[0-9a-f]+\t +[0-9]+ +(\S+)")


def imports_of(program, objdump):
    """(dll, function) for every function of the program's import table."""
    dump = subprocess.run([objdump, "-p", program], stdout=subprocess.PIPE, text=True, check=True).stdout
    found = []
    dll = None
    for line in dump.splitlines():
        if line.strip().startswith("DLL Name:"):
            dll = line.split(":", 1)[1].strip().lower()
        elif not line.strip():
            dll = None
        elif dll:
            match = _IMPORT_LINE.match(line)
            if match:
                found.append((dll, match.group(1)))
    return found


def header_version(dump, name):
    """The Major and Minor fields of the dump's optional header, as a pair."""
    fields = dict(re.findall(r"^(M(?:ajor|inor)\w+)\s+(\d+)$", dump, re.MULTILINE))
    return int(fields["Major" + name]), int(fields["Minor" + name])


class ImportsTest(unittest.TestCase):
    def test_the_header_asks_for_no_windows_newer_than_xp(self):
        objdump = os.environ.get("GLYPHER_OBJDUMP", "")
        if not objdump:
            self.skipTest("GLYPHER_OBJDUMP names no objdump for the build (make test-windows sets it)")
        dump = subprocess.run([objdump, "-p", wine_harness.GLYPHER], stdout=subprocess.PIPE, text=True,
                              check=True).stdout
        # Windows refuses to start a program whose header names a newer system: XP is
        # 5.1, the first 64-bit Windows 5.2.
        newest = (5, 2) if wine_harness.BITS == "64" else (5, 1)
        for name in ("SubsystemVersion", "OSystemVersion"):
            self.assertLessEqual(header_version(dump, name), newest, name)

    def test_every_import_is_listed_and_the_list_holds_nothing_newer_than_xp(self):
        objdump = os.environ.get("GLYPHER_OBJDUMP", "")
        if not objdump:
            self.skipTest("GLYPHER_OBJDUMP names no objdump for the build (make test-windows sets it)")
        newest = VERSIONS.index(OLDEST_FOR_THE_PROGRAMS)
        for dll, functions in ALLOWED.items():
            for function, version in functions.items():
                self.assertLessEqual(VERSIONS.index(version), newest, f"{dll} {function} needs Windows {version}")
        imports = imports_of(wine_harness.GLYPHER, objdump)
        self.assertIn(("kernel32.dll", "CreateFileA"), imports)
        unlisted = [f"{dll} {function}" for dll, function in imports if function not in ALLOWED.get(dll, {})]
        self.assertEqual(unlisted, [], f"the {wine_harness.BITS}-bit program imports functions that are not "
                                       "known to be on Windows XP")


if __name__ == "__main__":
    unittest.main()
