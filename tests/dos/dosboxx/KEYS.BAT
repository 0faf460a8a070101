@ECHO OFF
REM Ctrl-C during a dump: seen by DOS (int 23h, which FAULT raises at
REM the write of page 3), or typed into the keyboard buffer during the
REM write of page 3 (Ctrl-C, Ctrl-Break) or 200 (Ctrl-Break), which the
REM program takes itself; or waiting before the start.  BREAK ON and OFF; standard output, with
REM standard error, which FAULT sends there, in a file or, for the cases
REM whose names end in C, on the console.
LOADWIN > LOADWIN.OUT
CALL STATUS LOADWIN
SETBREAK ON > BREAKON.OUT
FAULT W 3 C
CARDSNAP D0 INT23.BIN > INT23.OUT
CALL STATUS INT23
FAULT W 3 K
CARDSNAP D0 KEYC3.BIN > KEYC3.OUT
CALL STATUS KEYC3
FAULT W 200 B
CARDSNAP D0 KEYB200C.BIN
CALL STATUS KEYB200C
SETBREAK OFF > BREAKOFF.OUT
FAULT W 3 B
CARDSNAP D0 KEYB3.BIN > KEYB3.OUT
CALL STATUS KEYB3
FAULT W 3 K
CARDSNAP D0 KEYC3C.BIN
CALL STATUS KEYC3C
REM A Ctrl-Break that waits when the program starts: the dump stops
REM before its first page.
TYPEKEY B
CARDSNAP D0 START.BIN > START.OUT
CALL STATUS START
ECHO end> END.ST
