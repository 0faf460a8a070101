@ECHO OFF
REM The DOSBox cases that only DOS has, in one session: a program run with
REM its standard output to CASE.OUT, then its status to CASE.ST.  What
REM every program does (tests/cases) runs in a session of its own.
REM dosbox_run.sh makes the inputs beforehand and checks the results.
REM No angle brackets in these remarks: the shell redirects a REM too.

REM The card at D000: its window loaded, a dump into a new file, then its
REM registers read back.  Tabs, not spaces, part these arguments.
LOADWIN > LOADWIN.OUT
CALL STATUS LOADWIN
CARDSNAP	D0	FULL.BIN > FULL.OUT
CALL STATUS FULL
PEEK D0 REGS.BIN > REGS.OUT
CALL STATUS REGS

REM Just past conventional memory a window is dumped.
CARDSNAP A0 A0.BIN > A0.OUT
CALL STATUS A0

REM DOS 2.00 and 3.30, which have no upper memory to link.
VER SET 2 0
CARDSNAP D0 DOS2.BIN > DOS2.OUT
CALL STATUS DOS2
VER SET 3 30
CARDSNAP D0 DOS3.BIN > DOS3.OUT
CALL STATUS DOS3
VER SET 5 0

ECHO end> END.ST
