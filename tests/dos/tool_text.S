# What the DOS test tools share (included by keyfeed.S and fakeshr.S, after their own
# code): reading their command tail and writing their one-line reports.

# Skips blanks at SI.
blanks: cmpb $' ', (%si)
        jne 1f
        incw %si
        jmp blanks
1:      ret

# Reads a decimal number at SI (after blanks) into EAX.
decimal:
        call blanks
        xorl %eax, %eax
        xorl %ebx, %ebx
1:      movb (%si), %bl
        subb $'0', %bl
        cmpb $9, %bl
        ja 2f
        imull $10, %eax
        addl %ebx, %eax
        incw %si
        jmp 1b
2:      ret

# Writes the fields of the table at BX at ES:DI, then the report. Each field is the place
# of a word in the resident copy (through FS) and its label, zero-terminated; a place of
# 0 ends the table. Each is written as a blank, the label, a blank and the word in four
# hexadecimal digits.
fields: movw (%bx), %bp
        orw %bp, %bp
        jz report
        addw $2, %bx
        movb $' ', %al
        stosb
1:      movb (%bx), %al
        incw %bx
        orb %al, %al
        jz 2f
        stosb
        jmp 1b
2:      movb $' ', %al
        stosb
        movw %fs:(%bp), %ax
        movw $4, %cx
3:      rolw $4, %ax
        movb %al, %dl
        andb $15, %dl
        addb $'0', %dl
        cmpb $'9', %dl
        jbe 4f
        addb $7, %dl
4:      movb %dl, %es:(%di)
        incw %di
        loop 3b
        jmp fields

# Ends the report begun at `text` (up to DI) with a line end, writes it without its
# first blank into a new file named at SI, and ends the tool.
report: movw $0x0A0D, %ax
        stosw
        movw %si, %dx
        movb $0x3C, %ah
        xorw %cx, %cx
        int $0x21
        jc fail
        movw %ax, %bx
        movw $text + 1, %dx
        movw %di, %cx
        subw %dx, %cx
        movb $0x40, %ah
        int $0x21
        movb $0x3E, %ah
        int $0x21
done:   movw $0x4C00, %ax
        int $0x21
fail:   movw $0x4C01, %ax
        int $0x21
