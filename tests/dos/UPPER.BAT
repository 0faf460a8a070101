@ECHO OFF
REM With upper memory: a window in it, and registers alone in it, are
REM refused; a window in DOS's gap below it, where a card may be, is not.
FINDRAM > FOUND.BAT
CALL FOUND
CALL REFUSED %UMB% UMB
CALL REFUSED %UMBREG% UMBREG
CARDSNAP C8 GAP.BIN > GAP.OUT
CALL STATUS GAP
REM Upper memory is linked, or not, as it was before the runs.
FINDRAM > AFTER.BAT
ECHO end> END.ST
