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

REM Abort at the close.
FAULT X 1 A
CARDSNAP D0 CLOSE.BIN > CLOSE.OUT
CALL STATUS CLOSE

REM Retry once at the write of page 10, which then works.
FAULT W 11 R
CARDSNAP D0 RETRY.BIN > RETRY.OUT
CALL STATUS RETRY

REM Ctrl-C while the banner is written, and during the writes of pages 2
REM and 199: the dump stops before page 0, page 3 and page 200.
FAULT O 1 C
CARDSNAP D0 BANNER.BIN > BANNER.OUT
CALL STATUS BANNER
FAULT W 3 C
CARDSNAP D0 BREAK3.BIN > BREAK3.OUT
CALL STATUS BREAK3
FAULT W 200 C
CARDSNAP D0 BREAK200.BIN > BREAK200.OUT
CALL STATUS BREAK200

ECHO end> END.ST
