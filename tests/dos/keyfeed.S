# KEYFEED.COM, a test tool: types keys into the BIOS keyboard buffer of a headless
# DOSBox, which no one can type at, and tells what became of them.
#   KEYFEED N hhhh        puts the key hhhh (scan code, character) into the buffer now
#   KEYFEED L ticks hhhh  puts it there that many timer ticks (18.2 a second) later, and
#                         again each time as many ticks on, until a program was waiting
#                         for a key (int 16h function 00h or 10h) when it came; the
#                         first call stays resident, hooked on int 1Ch and int 16h, later
#                         ones set the resident copy anew (0 ticks: no key)
#   KEYFEED E             empties the buffer
#   KEYFEED R file        writes to the file what the resident copy saw since it was set:
#                         "put hhhh waiting hhhh read hhhh reads hhhh left hhhh": how
#                         many times the key was put, 1 if a program was waiting for a key
#                         when it was put last, the last key those functions gave, how
#                         many they gave, and how many keys the buffer still holds
        .code16
        .text
        .globl _start
_start:
        jmp main

# The resident part: its data, the two handlers and the buffer's store.
old1c:  .long 0
old16:  .long 0
countdown: .word 0
period: .word 0
keyword: .word 0
put:    .word 0
waitingAtPut: .word 0
inRead: .byte 0
lastRead: .word 0
reads:  .word 0
left:   .word 0                     # set for the report

tick:   cmpw $0, %cs:countdown
        je 1f
        decw %cs:countdown
        jnz 1f
        pushw %ax
        pushw %cx
        movb %cs:inRead, %al
        movb %al, %cs:waitingAtPut
        movb $0, %cs:waitingAtPut+1
        incw %cs:put
        movw %cs:keyword, %cx
        call store
        orb %al, %al                # no one was waiting: again later
        jnz 2f
        movw %cs:period, %ax
        movw %ax, %cs:countdown
2:      popw %cx
        popw %ax
1:      ljmp *%cs:old1c

keyboard:
        cmpw $0x4B46, %ax           # the tool's own question: is a copy resident?
        jne 1f
        pushw %cs
        popw %es
        movw $0x6B66, %ax
        iret
1:      cmpb $0x00, %ah
        je 2f
        cmpb $0x10, %ah
        je 2f
        ljmp *%cs:old16
2:      movb $1, %cs:inRead
        pushf
        lcall *%cs:old16
        movb $0, %cs:inRead
        movw %ax, %cs:lastRead
        incw %cs:reads
        iret

# Puts the key in CX at the buffer's tail (BIOS data area, segment 40h), as the
# keyboard's own interrupt does; a full buffer drops it.
store:  pushw %ds
        pushw %ax
        pushw %bx
        movw $0x40, %ax
        movw %ax, %ds
        cli
        movw 0x1C, %bx
        movw %bx, %ax
        addw $2, %ax
        cmpw 0x82, %ax
        jb 1f
        movw 0x80, %ax
1:      cmpw 0x1A, %ax
        je 2f
        movw %cx, (%bx)
        movw %ax, 0x1C
2:      sti
        popw %bx
        popw %ax
        popw %ds
        ret
residentEnd:

# The transient part.
main:   movzbw 0x80, %bx            # the command tail: length byte, text, CR
        movb $0, 0x81(%bx)
        movw $0x81, %si
        call blanks
        lodsb
        andb $0xDF, %al             # the command letter in either case
        cmpb $'N', %al
        je now
        cmpb $'L', %al
        je later
        cmpb $'R', %al
        je tell
        cmpb $'E', %al
        je empty
        jmp fail

empty:  pushw %ds
        movw $0x40, %ax
        movw %ax, %ds
        cli
        movw 0x1C, %ax
        movw %ax, 0x1A
        sti
        popw %ds
        jmp done

now:    call hex
        movw %ax, %cx
        call store
        jmp done

later:  call decimal
        movw %ax, %dx
        call hex
        movw %ax, %cx
        movw $0x4B46, %ax
        int $0x16
        cmpw $0x6B66, %ax
        je 1f
        pushw %cs
        popw %es
1:      cli
        movw %cx, %es:keyword
        movw %dx, %es:period
        movw $0, %es:put
        movw $0, %es:waitingAtPut
        movw $0, %es:lastRead
        movw $0, %es:reads
        movw %dx, %es:countdown
        sti
        movw %es, %ax
        movw %cs, %bx
        cmpw %ax, %bx
        jne done                    # the resident copy is set: nothing more to do
        movw $0x351C, %ax
        int $0x21
        movw %bx, old1c
        movw %es, old1c+2
        movw $0x3516, %ax
        int $0x21
        movw %bx, old16
        movw %es, old16+2
        movw $0x251C, %ax
        movw $tick, %dx
        int $0x21
        movw $0x2516, %ax
        movw $keyboard, %dx
        int $0x21
        movw $residentEnd + 15, %dx  # the paragraphs from the PSP to the resident part's end
        shrw $4, %dx
        movw $0x3100, %ax
        int $0x21

tell:   call blanks
        movw $0x4B46, %ax
        int $0x16
        cmpw $0x6B66, %ax
        jne fail
        movw %es, %ax               # the resident copy through FS, the text through ES
        movw %ax, %fs
        pushw %cs
        popw %es
        pushw %ds                   # the keys in the buffer, from its head and tail
        movw $0x40, %ax
        movw %ax, %ds
        movw 0x1C, %ax
        subw 0x1A, %ax
        jns 1f
        addw 0x82, %ax
        subw 0x80, %ax
1:      shrw $1, %ax
        popw %ds
        movw %ax, %fs:left
        movw $text, %di
        movw $fieldTable, %bx
        jmp fields

# Reads four hexadecimal digits at SI (after blanks) into AX.
hex:    call blanks
        xorw %ax, %ax
        movw $4, %cx
1:      movb (%si), %bl
        incw %si
        subb $'0', %bl
        cmpb $9, %bl
        jbe 2f
        andb $0xDF, %bl
        subb $7, %bl
2:      shlw $4, %ax
        orb %bl, %al
        loop 1b
        ret

        .include "tool_text.S"

fieldTable:
        .word put
        .asciz "put"
        .word waitingAtPut
        .asciz "waiting"
        .word lastRead
        .asciz "read"
        .word reads
        .asciz "reads"
        .word left
        .asciz "left"
        .word 0
text:
