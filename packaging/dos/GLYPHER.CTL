; GLYPHER.CTL: the prompt characters of the BBS, in code page 437.
; Each run writes the character after the current one (CYCLE Y);
; without the CYCLE line the clock picks one of the first nine.
; The list starts after the one blank that follows CHARACTERS.
CHARACTERS ¯þð>
CYCLE Y
