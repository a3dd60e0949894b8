# TRACE.COM, the DOS benchmark's instruction counter: "TRACE program arguments" runs
# the program with the arguments and appends the number of instructions it ran, in hex,
# as a line of TRACE.TXT. The count is exact: the processor's trap flag stops after
# every instruction of the program (each repetition of a repeated string instruction
# counts as one), from its first DOS call to its end. Interrupt handlers, DOS and the
# BIOS run with the flag clear and are not counted.
        .code16
        .text
        .globl _start
_start:
        movw $stack_top, %sp
        movw $0x4A00, %ax           # keep 4 KB: the rest is the program's
        movw $0x100, %bx
        int $0x21

        # The program's name is the tail's first word, its tail the rest.
        movw $0x81, %si
        movw $program, %di
skip:   lodsb
        cmpb $' ', %al
        je skip
name:   cmpb $' ', %al
        je named
        cmpb $'\r', %al
        je named
        stosb
        lodsb
        jmp name
named:  movb $0, (%di)
        decw %si                    # the blank or the CR after the name
        movw $tail+1, %di
        xorw %cx, %cx
copy:   lodsb
        cmpb $'\r', %al
        je copied
        stosb
        incw %cx
        jmp copy
copied: movb $'\r', (%di)
        movb %cl, tail

        movw $0x3501, %ax           # the trap's handler, and a look at DOS's calls
        int $0x21
        movw %bx, old01
        movw %es, old01+2
        movw $0x3521, %ax
        int $0x21
        movw %bx, old21
        movw %es, old21+2
        movw $0x2501, %ax
        movw $trap, %dx
        int $0x21
        movw $0x2521, %ax
        movw $dos, %dx
        int $0x21

        movw %cs, %ax
        movw %ax, %es               # ES:BX the parameter block
        movw %ax, block_tail+2
        movw %ax, block_fcb1+2
        movw %ax, block_fcb2+2
        movw %sp, saved_sp
        movw $0x4B00, %ax
        movw $program, %dx
        movw $block, %bx
        int $0x21
        cli                         # DOS may leave the stack and segments its own way
        movw %cs, %ax
        movw %ax, %ds
        movw %ax, %es
        movw %ax, %ss
        movw saved_sp, %sp
        sti
        pushfw                      # whatever happened, no more traps
        popw %ax
        andw $0xFEFF, %ax
        pushw %ax
        popfw

        pushw %ds                   # DOS's calls and the trap back as they were
        ldsw old21, %dx
        movw $0x2521, %ax
        int $0x21
        popw %ds
        pushw %ds
        ldsw old01, %dx
        movw $0x2501, %ax
        int $0x21
        popw %ds

        movl count, %esi            # the count in hex, appended to TRACE.TXT
        movw $digits+8, %di
        movw $8, %cx
hex:    movl %esi, %eax
        andb $15, %al
        addb $'0', %al
        cmpb $'9', %al
        jbe digit
        addb $7, %al
digit:  decw %di
        movb %al, (%di)
        shrl $4, %esi
        loop hex
        movw $0x3D01, %ax
        movw $log, %dx
        int $0x21
        jnc opened
        movw $0x3C00, %ax
        xorw %cx, %cx
        movw $log, %dx
        int $0x21
        jc done
opened: movw %ax, %bx
        movw $0x4202, %ax
        xorw %cx, %cx
        xorw %dx, %dx
        int $0x21
        movw $0x4000, %ax
        movw $10, %cx
        movw $digits, %dx
        int $0x21
        movw $0x3E00, %ax
        int $0x21
done:   movw $0x4C00, %ax
        int $0x21

# Every DOS call of the program sets the trap flag in the flags that DOS's return
# restores: from the first one on, each of its instructions is counted. Calls from
# TRACE itself (its own code segment) pass unchanged.
dos:    pushw %bp
        movw %sp, %bp
        pushw %ax
        movw %cs, %ax
        cmpw %ax, 4(%bp)
        je 1f
        orw $0x100, 6(%bp)
1:      popw %ax
        popw %bp
        ljmp *%cs:old21

trap:   addl $1, %cs:count
        iret

count:  .long 0
old01:  .word 0, 0
old21:  .word 0, 0
saved_sp: .word 0
log:    .asciz "TRACE.TXT"
digits: .ascii "00000000\r\n"
block:  .word 0                     # the environment: a copy of ours
block_tail: .word tail, 0
block_fcb1: .word fcb, 0
block_fcb2: .word fcb, 0
fcb:    .byte 0
        .ascii "           "
        .fill 4, 1, 0
program: .fill 80, 1, 0
tail:   .fill 130, 1, 0
        .fill 512, 1, 0
stack_top:
