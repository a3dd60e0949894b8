# VIDSAVE.COM, a test tool: writes the 80x25 colour text screen (4000 bytes from
# B800:0000) and the BIOS cursor (column, row of page 0) to the file named on its
# command line, so that a test can compare what was on the screen cell by cell.
        .code16
        .text
        .globl _start
_start:
        movzbw 0x80, %bx            # the command tail: length byte, text, CR
        movb $0, 0x81(%bx)          # ends the name with a zero byte
        movw $0x81, %si
skip:   cmpb $' ', (%si)            # blanks before the name
        jne named
        incw %si
        jmp skip
named:  movw %si, %dx
        movb $0x3C, %ah             # create the file
        xorw %cx, %cx
        int $0x21
        jc done
        movw %ax, %bx
        pushw %ds
        movw $0xB800, %ax           # the screen, straight from video memory
        movw %ax, %ds
        xorw %dx, %dx
        movw $4000, %cx
        movb $0x40, %ah
        int $0x21
        popw %ds
        pushw %ds
        movw $0x40, %ax             # the cursor of page 0, from the BIOS data area
        movw %ax, %ds
        movw $0x50, %dx
        movw $2, %cx
        movb $0x40, %ah
        int $0x21
        popw %ds
        movb $0x3E, %ah
        int $0x21
done:   movw $0x4C00, %ax
        int $0x21
