; glypher.ctl for the demo BBS: the prompt walks this list, one step a run
CHARACTERS >:]}#!
CYCLE Y
