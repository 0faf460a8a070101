@ECHO OFF
REM Every case of the DOSBox run, in one session: a program run with its
REM standard output to CASE.OUT, then its status to CASE.ST.
REM dosbox_run.sh makes the inputs beforehand and checks the results.
REM No angle brackets in these remarks: the shell redirects a REM too.

REM Not exactly two arguments: no file, nothing on standard output.
CARDSNAP > USAGE0.OUT
CALL STATUS USAGE0
CARDSNAP D0 > USAGE1.OUT
CALL STATUS USAGE1
CARDSNAP D0 USAGE3.BIN EXTRA > USAGE3.OUT
CALL STATUS USAGE3

REM A folder that is not there.
CARDSNAP D0 NODIR\OPEN.BIN > OPEN.OUT
CALL STATUS OPEN

REM No hex digit in the address, after the file is opened.
CARDSNAP ZZ BADADDR.BIN > BADADDR.OUT
CALL STATUS BADADDR

REM The card at D000: its window loaded, a dump into a new file, then its
REM registers read back.  Tabs, not spaces, part these arguments.
LOADWIN > LOADWIN.OUT
CALL STATUS LOADWIN
CARDSNAP	D0	FULL.BIN > FULL.OUT
CALL STATUS FULL
PEEK D0 REGS.BIN > REGS.OUT
CALL STATUS REGS

REM Over a file longer than the dump, whose tail must stay.
CARDSNAP D0 LONG.BIN > LONG.OUT
CALL STATUS LONG

REM Conventional memory, and registers past 1 MiB: refused before any
REM store, into a new file and over one that stays as it was.
CALL REFUSED 10 RAM10
CALL REFUSED 9F RAM9F
CALL REFUSED FE PASTFE
CALL REFUSED FF PASTFF
CARDSNAP 10 KEEP.BIN > KEEP.OUT
CALL STATUS KEEP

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

REM Onto an empty floppy in A:, which fills up during the dump.
CARDSNAP D0 A:\DISKFULL.BIN > DISKFULL.OUT
CALL STATUS DISKFULL
COPY A:\DISKFULL.BIN DISKFULL.BIN > NUL

ECHO end> END.ST
