# FAKESHR.COM, a test tool: a small stand-in for SHARE's record locks, for DOSBox, which
# has no SHARE and refuses function 5Ch. Resident and hooked on int 21h, it answers
# function 5Ch as SHARE does: a lock (00h) of a region that overlaps one already held on
# the same file is refused with error 21h, an unlock (01h) must name a region that the
# same file entry locked, and while a region is locked a read (3Fh) or write (40h) that
# touches it through another file entry is refused with error 21h. Duplicates (45h) share
# their file entry, and with it the lock; a file is known by its full name (function 60h)
# from its opening (3Dh) on. A refused read or write is a critical error, as DOS makes it
# for a file opened in compatibility mode (every open here is taken for one): int 24h,
# lock violation (0Eh), Retry and Fail allowed. Retry checks again; Fail fails the call
# with 53h ("fail on INT 24") and 59h then gives lock violation (21h); another answer is
# counted and taken for Fail. Once resident, the tool is also the system's int 24h in
# place of COMMAND.COM's, which would ask "Abort, Retry, Fail?" and wait for a key: it
# counts that it was asked and answers Fail.
#   FAKESHR I                   stays resident
#   FAKESHR H offset ticks name another program locks the byte at the offset of the named
#                               file, for that many timer ticks (18.2 a second; 0: for
#                               good)
#   FAKESHR R file              writes what it saw to the file: "taken T released R held H
#                               refused F denied D bad B asked A odd O standin S", in
#                               hexadecimal: locks taken, released and still held by
#                               programs, locks refused as held already, reads and writes
#                               refused, unlocks of no lock, critical errors the system's
#                               int 24h was asked, answers neither Retry nor Fail, and 1
#                               when int 24h is the system's (the tool's) now
        .code16
        .text
        .globl _start
_start:
        jmp main

        .equ NAMES, 16              # files known by name
        .equ NAME_SIZE, 128
        .equ OPENS, 16              # file entries (DOSBox's file numbers in the JFT)
        .equ LOCKS, 8
        .equ FREE, 0xFF
        .equ NOBODY, 0xFE           # a file entry of no program: the other's lock

old21:  .long 0
nameCount: .byte 0
# Each open: file entry, name number, handles to it.
opens:  .fill OPENS * 3, 1, FREE
# Each lock: file entry, name number, two bytes unused, start, end (past the region).
locks:  .fill LOCKS * 12, 1, FREE
otherActive: .byte 0
otherName: .byte 0
otherStart: .long 0
otherDeadline: .long 0              # 0: for good
closing: .byte 0
taken:  .word 0
released: .word 0
refused: .word 0
denied: .word 0
bad:    .word 0
held:   .word 0                     # set for the report
asked:  .word 0
odd:    .word 0
standin: .word 0                    # set for the report
answer: .byte 0                     # int 24h's, to a refused read or write
lockFailed: .byte 0                 # the last call failed at its critical error
names:  .fill NAMES * NAME_SIZE, 1, 0
scratch: .fill NAME_SIZE, 1, 0

# Calls the DOS under the hook.
dosCall:
        pushf
        lcall *%cs:old21
        ret

dos:    sti
        cmpb $0x59, %ah
        je extendedError
        movb $0, %cs:lockFailed
        cmpw $0xFF46, %ax           # the tool's own questions
        je whereAmI
        cmpw $0xFF48, %ax
        je holdOther
        cmpb $0x5C, %ah
        je lockCall
        cmpb $0x3D, %ah
        je openCall
        cmpb $0x45, %ah
        je dupCall
        cmpb $0x3E, %ah
        je closeCall
        cmpb $0x3F, %ah
        je transferCall
        cmpb $0x40, %ah
        je transferCall
toDos:  ljmp *%cs:old21

# 59h after a read or write failed at its critical error: lock violation (21h), of class
# locked (0Ah), to be tried again after a pause (02h), on a block device (02h).
extendedError:
        cmpb $0, %cs:lockFailed
        je toDos
        movw $0x21, %ax
        movw $0x0A02, %bx
        movb $0x02, %ch
        iret

# The system's critical-error handler while the tool is resident.
systemCriticalError:
        incw %cs:asked
        movb $3, %al                # Fail
        iret

whereAmI:
        pushw %cs
        popw %es
        movw $0x6673, %ax
        iret

# Another program's lock: DS:DX the name, SI:DI the offset, CX the ticks.
holdOther:
        pushal
        pushw %es
        call nameNumber
        jc 1f
        movb %al, %cs:otherName
        shll $16, %esi
        movw %di, %si
        movl %esi, %cs:otherStart
        xorl %eax, %eax
        jcxz 2f
        call ticksNow
        movzwl %cx, %ecx
        addl %ecx, %eax
2:      movl %eax, %cs:otherDeadline
        movb $1, %cs:otherActive
1:      popw %es
        popal
        clc
        retf $2

openCall:
        pushw %ds
        pushw %dx
        call dosCall
        popw %dx
        popw %ds
        jc 1f
        pushal
        pushw %es
        movw %ax, %bx
        call entryOf
        movb %al, %cl
        call nameNumber
        jc 2f
        movb %al, %ch
        movb %cl, %al
        call findOpen               # a number DOSBox gives again after a close
        jnc 3f
        movb $FREE, %al
        call findOpen
        jc 2f
3:      movb %cl, %cs:(%si)
        movb %ch, %cs:1(%si)
        movb $1, %cs:2(%si)
2:      popw %es
        popal
        clc
1:      retf $2

dupCall:
        pushw %bx
        call dosCall
        popw %bx
        jc 1f
        pushal
        call entryOf
        call findOpen
        jc 2f
        incb %cs:2(%si)
2:      popal
        clc
1:      retf $2

closeCall:
        pushal
        call entryOf
        movb %al, %cs:closing
        popal
        call dosCall
        jc 1f
        pushal
        movb %cs:closing, %al
        call findOpen
        jc 2f
        decb %cs:2(%si)
        jnz 2f
        movb $FREE, %cs:(%si)
2:      popal
        clc
1:      retf $2

# A read or write of CX bytes at the handle's position.
transferCall:
        pushal
        movw %sp, %bp
        call entryOf
        call findOpen
        jc 1f
        movb %al, %dh               # the entry that may touch its own locks
        movb %cs:1(%si), %dl
        movzwl %cx, %ecx
        pushl %ecx
        pushw %dx
        movw $0x4201, %ax           # the position: a move by nothing from where it is
        xorw %cx, %cx
        xorw %dx, %dx
        call dosCall
        movw %dx, %bx
        shll $16, %ebx
        movw %ax, %bx
        popw %dx
        popl %ecx
        jc 1f
        addl %ebx, %ecx
        call conflict
        jnc 1f
        incw %cs:denied
        movzbw %dl, %di             # AL: the file's drive
        imulw $NAME_SIZE, %di, %di
        movb %cs:names(%di), %al
        subb $'A', %al
        movb $0x1E, %ah             # Retry and Fail allowed, in the data area
        cmpb $0x40, 29(%bp)         # the caller's AH
        jne 2f
        orb $1, %ah                 # a write
2:      movw $0x0E, %di
        xorw %bp, %bp               # BP:SI, the device's header: none
        xorw %si, %si
        int $0x24
        movb %al, %cs:answer
        popal
        cmpb $1, %cs:answer         # Retry
        je transferCall
        cmpb $3, %cs:answer
        je 3f
        incw %cs:odd
3:      movb $1, %cs:lockFailed
        movw $0x53, %ax
        stc
        retf $2
1:      popal
        jmp toDos

# Lock (00h) or unlock (01h) of CX:DX for SI:DI bytes, read from the saved registers
# (pushal: EDI at 0, ESI 4, EDX 20, ECX 24, EAX 28).
lockCall:
        cmpb $1, %al
        ja toDos
        pushal
        movw %sp, %bp
        call entryOf
        call findOpen
        jc notOurs
        movb %al, %dh
        movb %cs:1(%si), %dl
        movw 24(%bp), %bx
        shll $16, %ebx
        movw 20(%bp), %bx
        movw 4(%bp), %cx
        shll $16, %ecx
        movw 0(%bp), %cx
        addl %ebx, %ecx
        cmpb $0, 28(%bp)
        jne unlock
        pushw %dx
        movb $NOBODY, %dh           # SHARE refuses an overlap with any lock, its own too
        call conflict
        popw %dx
        jc lockRefused
        movw $locks, %si
        movw $LOCKS, %ax
1:      cmpb $FREE, %cs:(%si)
        je 2f
        addw $12, %si
        decw %ax
        jnz 1b
        popal
        movw $0x24, %ax             # no room for another lock
        stc
        retf $2
2:      movb %dh, %cs:(%si)
        movb %dl, %cs:1(%si)
        movl %ebx, %cs:4(%si)
        movl %ecx, %cs:8(%si)
        incw %cs:taken
        popal
        clc
        retf $2
lockRefused:
        incw %cs:refused
        popal
        movw $0x21, %ax
        stc
        retf $2
unlock:
        movw $locks, %si
        movw $LOCKS, %ax
1:      cmpb %dh, %cs:(%si)
        jne 2f
        cmpb %dl, %cs:1(%si)
        jne 2f
        cmpl %ebx, %cs:4(%si)
        jne 2f
        cmpl %ecx, %cs:8(%si)
        jne 2f
        movb $FREE, %cs:(%si)
        incw %cs:released
        popal
        clc
        retf $2
2:      addw $12, %si
        decw %ax
        jnz 1b
        incw %cs:bad
        popal
        movw $0x21, %ax
        stc
        retf $2
notOurs:
        popal
        jmp toDos

# The file entry of handle BX of the running program, in AL (FREE for none).
entryOf:
        pushw %bx
        pushw %es
        pushw %di
        movw %bx, %di
        movb $0x62, %ah
        call dosCall
        movw %bx, %es
        cmpw %es:0x32, %di          # the JFT's size
        movb $FREE, %al
        jae 1f
        lesw %es:0x34, %bx
        movb %es:(%bx,%di), %al
1:      popw %di
        popw %es
        popw %bx
        ret

# The open of file entry AL at SI (CF set if none).
findOpen:
        movw $opens, %si
        pushw %cx
        movw $OPENS, %cx
1:      cmpb %al, %cs:(%si)
        je 2f
        addw $3, %si
        loop 1b
        popw %cx
        stc
        ret
2:      popw %cx
        clc
        ret

# The number of the file named at DS:DX, known from now on, in AL (CF set if none).
nameNumber:
        pushw %si
        pushw %di
        pushw %cx
        pushw %es
        pushw %cs
        popw %es
        movw $scratch, %di
        movw $NAME_SIZE / 2, %cx
        xorw %ax, %ax
        cld
        rep stosw
        movw %dx, %si
        movw $scratch, %di
        movb $0x60, %ah
        call dosCall
        jc 3f
        pushw %ds
        pushw %cs
        popw %ds
        xorb %al, %al
1:      cmpb nameCount, %al
        jae 2f
        call nameSlot
        repe cmpsb
        je 4f
        incb %al
        jmp 1b
2:      cmpb $NAMES, %al
        jae 5f
        incb nameCount
        call nameSlot
        rep movsb
4:      popw %ds
        clc
        jmp 3f
5:      popw %ds
        stc
3:      popw %es
        popw %cx
        popw %di
        popw %si
        ret

# For name number AL: DI its place, SI the name just read, CX their length.
nameSlot:
        movzbw %al, %di
        imulw $NAME_SIZE, %di, %di
        addw $names, %di
        movw $scratch, %si
        movw $NAME_SIZE, %cx
        ret

# The BIOS's tick count in EAX.
ticksNow:
        pushw %ds
        pushw $0x40
        popw %ds
        movl 0x6C, %eax
        popw %ds
        ret

# The other's lock ends when its ticks are over.
expireOther:
        pushl %eax
        cmpb $0, %cs:otherActive
        je 1f
        cmpl $0, %cs:otherDeadline
        je 1f
        call ticksNow
        cmpl %cs:otherDeadline, %eax
        jb 1f
        movb $0, %cs:otherActive
1:      popl %eax
        ret

# CF set when the region EBX up to ECX of file DL overlaps a lock held by any entry but
# DH: a program's lock, or the other's.
conflict:
        call expireOther
        pushw %si
        pushw %bp
        pushl %eax
        movw $locks, %si
        movw $LOCKS, %bp
1:      cmpb $FREE, %cs:(%si)
        je 2f
        cmpb %dh, %cs:(%si)
        je 2f
        cmpb %dl, %cs:1(%si)
        jne 2f
        cmpl %cs:4(%si), %ecx       # the region ends after the lock starts
        jbe 2f
        cmpl %cs:8(%si), %ebx       # and starts before the lock ends
        jae 2f
        jmp 8f
2:      addw $12, %si
        decw %bp
        jnz 1b
        cmpb $0, %cs:otherActive
        je 9f
        cmpb %dl, %cs:otherName
        jne 9f
        cmpl %cs:otherStart, %ecx
        jbe 9f
        movl %cs:otherStart, %eax
        incl %eax
        cmpl %eax, %ebx
        jae 9f
8:      popl %eax
        popw %bp
        popw %si
        stc
        ret
9:      popl %eax
        popw %bp
        popw %si
        clc
        ret
residentEnd:

main:
        movzbw 0x80, %bx            # the command tail: length byte, text, CR
        movb $0, 0x81(%bx)
        movw $0x81, %si
        call blanks
        lodsb
        andb $0xDF, %al             # the command letter in either case
        movb %al, %cl
        movw $0xFF46, %ax
        int $0x21
        cmpw $0x6673, %ax
        je resident
        cmpb $'I', %cl
        jne fail
        movw $0x3521, %ax
        int $0x21
        movw %bx, old21
        movw %es, old21+2
        movw $0x2521, %ax
        movw $dos, %dx
        int $0x21
        movw $systemCriticalError, 0x12  # the PSP's int 24h, which DOS sets as this ends
        movw %cs, 0x14
        movw $residentEnd + 15, %dx  # the paragraphs from the PSP to the resident part's end
        shrw $4, %dx
        movw $0x3100, %ax
        int $0x21

resident:
        cmpb $'I', %cl
        je done
        cmpb $'H', %cl
        je hold
        cmpb $'R', %cl
        je tell
        jmp fail

hold:   call decimal
        movl %eax, %edi             # the offset, SI:DI
        call decimal
        movw %ax, %cx               # the ticks
        call blanks
        movw %si, %dx               # the name
        movl %edi, %esi
        shrl $16, %esi
        movw $0xFF48, %ax
        int $0x21
        jmp done

tell:   call blanks
        movw %es, %ax               # the resident copy through FS, the text through ES
        movw %ax, %fs
        movw $0x3524, %ax           # int 24h: the tool's own still?
        int $0x21
        xorw %ax, %ax
        cmpw $systemCriticalError, %bx
        jne 1f
        movw %es, %dx
        movw %fs, %cx
        cmpw %cx, %dx
        jne 1f
        incw %ax
1:      movw %ax, %fs:standin
        pushw %cs
        popw %es
        xorw %ax, %ax               # the programs' locks still held
        movw $locks, %bp
        movw $LOCKS, %cx
1:      cmpb $FREE, %fs:(%bp)
        je 2f
        incw %ax
2:      addw $12, %bp
        loop 1b
        movw %ax, %fs:held
        movw $text, %di
        movw $fieldTable, %bx
        jmp fields

        .include "tool_text.S"

fieldTable:
        .word taken
        .asciz "taken"
        .word released
        .asciz "released"
        .word held
        .asciz "held"
        .word refused
        .asciz "refused"
        .word denied
        .asciz "denied"
        .word bad
        .asciz "bad"
        .word asked
        .asciz "asked"
        .word odd
        .asciz "odd"
        .word standin
        .asciz "standin"
        .word 0
text:
