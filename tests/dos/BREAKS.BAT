@ECHO OFF
REM The critical error and Ctrl-C cases, in one DOSBox run, under the DOS
REM version given: BREAKS major minor.  Before each dump FAULT, resident,
REM is armed for the call that goes wrong; it also sends standard error
REM to standard output, so that CASE.OUT holds both, in order.
REM dosbox_breaks.sh makes the inputs beforehand and checks the results.
VER SET %1 %2
VER > VERSION.OUT
LOADWIN > LOADWIN.OUT
CALL STATUS LOADWIN

REM Abort at the create of a new file.
FAULT N 1 A
CARDSNAP D0 CREATE.BIN > CREATE.OUT
CALL STATUS CREATE

REM Abort, then Ignore, at the write of page 10.
FAULT W 11 A
CARDSNAP D0 ABORT10.BIN > ABORT10.OUT
CALL STATUS ABORT10
FAULT W 11 I
CARDSNAP D0 IGNORE10.BIN > IGNORE10.OUT
CALL STATUS IGNORE10

REM Abort at the close of the file: the fourth, after those of the copies
REM that try the three standard handles.
FAULT X 4 A
CARDSNAP D0 CLOSE.BIN > CLOSE.OUT
CALL STATUS CLOSE

REM Retry once at the write of page 10, which then works.
FAULT W 11 R
CARDSNAP D0 RETRY.BIN > RETRY.OUT
CALL STATUS RETRY

REM Ctrl-C as DOS sees it, through int 23h, while the banner is written,
REM and during the writes of pages 2 and 199: the dump stops before page
REM 0, page 3 and page 200.
FAULT O 1 C
CARDSNAP D0 BANNER.BIN > BANNER.OUT
CALL STATUS BANNER
FAULT W 3 C
CARDSNAP D0 BREAK3.BIN > BREAK3.OUT
CALL STATUS BREAK3
FAULT W 200 C
CARDSNAP D0 BREAK200.BIN > BREAK200.OUT
CALL STATUS BREAK200

REM Ctrl-C and Ctrl-Break typed during the write of page 3 or 200, which
REM DOSBox's DOS never sees: the program takes them from the keyboard
REM buffer itself.  BREAK ON and OFF, standard output in a file and on
REM the console.
SETBREAK ON > BREAKON.OUT
FAULT W 3 K
CARDSNAP D0 KEYC3.BIN > KEYC3.OUT
CALL STATUS KEYC3
FAULT W 200 B
CARDSNAP D0 KEYB200.BIN > KEYB200.OUT
CALL STATUS KEYB200
FAULT W 3 B
CARDSNAP D0 KEYB3CON.BIN
CALL STATUS KEYB3CON
SETBREAK OFF > BREAKOFF.OUT
FAULT W 3 B
CARDSNAP D0 KEYB3OFF.BIN > KEYB3OFF.OUT
CALL STATUS KEYB3OFF
FAULT W 200 K
CARDSNAP D0 KEYC200O.BIN > KEYC200O.OUT
CALL STATUS KEYC200O
FAULT W 3 K
CARDSNAP D0 KEYC3CON.BIN
CALL STATUS KEYC3CON

REM F11, which only the enhanced keyboard's calls (AH=10h, 11h) give,
REM typed during the write of page 3: the dump runs to its end, and the
REM key waits after it.
FAULT W 3 F
CARDSNAP D0 F11.BIN > F11.OUT
CALL STATUS F11
TYPEKEY ? > F11KEY.OUT

REM Ctrl-C typed during the check pass's 100th read, BREAK ON and OFF,
REM and seen by DOS there: the pass stops before its next page, the
REM dump whole but not checked, and the key is taken.
SETBREAK ON > NUL
FAULT R 100 K
CARDSNAP D0 CHECKON.BIN > CHECKON.OUT
CALL STATUS CHECKON
TYPEKEY ? > CHECKONK.OUT
SETBREAK OFF > NUL
FAULT R 100 K
CARDSNAP D0 CHECKOFF.BIN > CHECKOFF.OUT
CALL STATUS CHECKOFF
TYPEKEY ? > CHECKOFK.OUT
FAULT R 100 C
CARDSNAP D0 CHECK23.BIN > CHECK23.OUT
CALL STATUS CHECK23

ECHO end> END.ST
