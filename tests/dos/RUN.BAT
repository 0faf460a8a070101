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

REM Standard output into the dump's own file: the banner and the counts
REM land in the image, and the check pass finds that page 0 differs.
ERRTO SAME.ERR CARDSNAP.COM D0 SAME.BIN > SAME.BIN
CALL STATUS SAME

REM Just past conventional memory lies the VGA's memory, refused; so are
REM a window whose end is in the VGA's BIOS and one in the system BIOS.
CALL REFUSED A0 A0
CALL REFUSED C6 ROMEND
CALL REFUSED F0 BIOS

REM DOS 2.00 and 3.30, which have no upper memory to link.
VER SET 2 0
CARDSNAP D0 DOS2.BIN > DOS2.OUT
CALL STATUS DOS2
VER SET 3 30
CARDSNAP D0 DOS3.BIN > DOS3.OUT
CALL STATUS DOS3
VER SET 5 0

REM A block under 64 KiB, with SP past its end as DOSBox gives it: the
REM memory past the block stays as it was, after a dump and after 91.
BLOCK 800 CARDSNAP.COM D0 SMALL.BIN > SMALL.OUT
CALL STATUS SMALL
REN PAST.BIN SMALL.PST
BLOCK 100 CARDSNAP.COM D0 TINY.BIN > TINY.OUT
CALL STATUS TINY
REN PAST.BIN TINY.PST

ECHO end> END.ST
