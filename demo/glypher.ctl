; glypher.ctl for the demo BBS, saved as UTF-8: the prompt walks this list,
; one step a run.
CHARACTERS »►>■#≡
CYCLE Y
