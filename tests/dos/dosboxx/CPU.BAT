@ECHO OFF
REM The same runs on each processor, the card's window loaded at D000:
REM a dump into a new file, one over a file that is there, one with its
REM standard output into the dump's own file, which the read back finds,
REM and one with no arguments.  ERRTO sends each run's standard error to
REM CASE.ERR; the bytes at the card's registers are read before and after
REM the first dump.  No angle brackets in these remarks: the shell redirects
REM a REM too.
LOADWIN > LOADWIN.OUT
CALL STATUS LOADWIN
PEEK D0 NEWB.REG
ERRTO NEW.ERR CARDSNAP.COM D0 NEW.BIN > NEW.OUT
CALL STATUS NEW
PEEK D0 NEWA.REG
ERRTO KEEP.ERR CARDSNAP.COM D0 KEEP.BIN > KEEP.OUT
CALL STATUS KEEP
ERRTO SAME.ERR CARDSNAP.COM D0 SAME.BIN > SAME.BIN
CALL STATUS SAME
ERRTO USAGE.ERR CARDSNAP.COM > USAGE.OUT
CALL STATUS USAGE
ECHO end> END.ST
