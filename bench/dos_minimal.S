# MINIMAL.COM, the DOS benchmark's floor: what any prompt changer must do at the least.
# It opens CONFIG.RA, writes one byte at the prompt's offset, closes it, and writes a
# screen of text (80x25 cells) into video memory.
        .code16
        .text
        .globl _start
_start:
        movw $0x3D01, %ax           # open CONFIG.RA for writing
        movw $name, %dx
        int $0x21
        jc done
        movw %ax, %bx
        movw $0x4200, %ax           # to the prompt's offset
        xorw %cx, %cx
        movw $2695, %dx
        int $0x21
        movb $0x40, %ah             # one byte
        movw $1, %cx
        movw $byte, %dx
        int $0x21
        movb $0x3E, %ah
        int $0x21
        pushw %es
        movw $0xB800, %ax           # a screen of text
        movw %ax, %es
        xorw %di, %di
        movw $0x1E41, %ax
        movw $2000, %cx
        cld
        rep stosw
        popw %es
done:   movw $0x4C00, %ax
        int $0x21
name:   .asciz "C:\\RA\\CONFIG.RA"
byte:   .byte 'B'
