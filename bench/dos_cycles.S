# CYCLES.COM, the DOS benchmark's counter: prints the processor's time-stamp counter
# (RDTSC, low 32 bits) in hex. DOSBox with cputype=pentium_slow and a fixed cycle count
# gives its emulated cycles there, one for each instruction its interpreting core runs,
# so two readings around a program's run count that program's instructions.
        .code16
        .text
        .globl _start
_start:
        .byte 0x0f, 0x31            # rdtsc (the 386 assembler knows no such instruction)
        movl %eax, %esi
        movw $digits+8, %di
        movw $8, %cx
next:   movl %esi, %eax
        andb $15, %al
        addb $'0', %al
        cmpb $'9', %al
        jbe stored
        addb $7, %al                # A to F
stored: decw %di
        movb %al, (%di)
        shrl $4, %esi
        loop next
        movw $0x4000, %ax           # to standard output
        movw $1, %bx
        movw $10, %cx
        movw $digits, %dx
        int $0x21
        movw $0x4C00, %ax
        int $0x21
digits: .ascii "00000000\r\n"
