// glypher for DOS: the program's start and its one run. DOS starts the .EXE with SS:SP
// in its data segment and ES on its PSP; the start code points DS and ES at the data,
// gives back the memory beyond the data segment (so that COMSPEC has room to run),
// answers DOS's critical errors itself, clears the uninitialised data, runs the static
// constructors, and calls dosMain.
#include "dos_platform.h"
#include "program_exit.h"
#include "run_program.h"

asm(".section .text.start, \"ax\"\n"
    ".code16gcc\n"
    ".globl _start\n"
    "_start:\n"
    "  cld\n"
    "  movw %es, %cs:glypherPspSegment\n"  // DOS starts an .EXE with ES on its PSP
    "  movw %ss, %ax\n"                     // the data segment, where DOS put the stack
    "  movw %ax, %ds\n"
    "  movw %ax, %cs:glypherDataSegment\n"
    "  movl $0xFFFC, %esp\n"
    "  movw %ax, %bx\n"                     // keep the program's block to its end (ES = PSP)
    "  addw $0x1000, %bx\n"
    "  subw %cs:glypherPspSegment, %bx\n"
    "  movw $0x4A00, %ax\n"
    "  int $0x21\n"
    "  pushw %ds\n"                        // int 24h: glypherCriticalError, for the run
    "  pushw %cs\n"
    "  popw %ds\n"
    "  movw $glypherCriticalError, %dx\n"
    "  movw $0x2524, %ax\n"
    "  int $0x21\n"
    "  popw %ds\n"
    "  movw %ds, %ax\n"
    "  movw %ax, %es\n"
    "  movl $__bss_start, %edi\n"
    "  movl $__bss_end, %ecx\n"
    "  subl %edi, %ecx\n"
    "  xorb %al, %al\n"
    "  rep stosb\n"
    "  calll dosMain\n"
    "  movw $0x4C00, %ax\n"
    "  int $0x21\n"
    ".globl glypherPspSegment, glypherDataSegment, glypherExecStack\n"
    "glypherPspSegment: .word 0\n"        // in the code segment: found through CS alone
    "glypherDataSegment: .word 0\n"
    "glypherExecStack: .long 0\n"
    // A critical error (a locked region, a write-protected or not-ready drive) is
    // answered Fail: the call fails with 53h and the run ends with its report, where
    // COMMAND.COM's handler would wait at "Abort, Retry, Fail?" for a key. DOS puts back
    // the caller's handler from the PSP when the program ends; COMMAND.COM run by EXEC
    // sets its own.
    "glypherCriticalError:\n"
    "  movb $3, %al\n"
    "  iretw\n"
    ".text\n");

extern "C" {
extern void (*__init_array_start[])();
extern void (*__init_array_end[])();
[[noreturn]] void dosMain();
}

void dosMain() {
    for (auto* constructor = __init_array_start; constructor != __init_array_end; ++constructor) (*constructor)();
    {
        glypher::platform::dos::DosPlatform host;
        auto platform = host.platform();
        glypher::runProgram(platform);
    }
    glypher::platform::exitProgram();
}
