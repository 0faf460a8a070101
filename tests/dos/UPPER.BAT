@ECHO OFF
REM With upper memory: a window in it, and registers alone in it, are
REM refused; a window in DOS's gap below it, where a card may be, is not.
FINDRAM > FOUND.BAT
CALL FOUND
CALL REFUSED %UMB% UMB
CALL REFUSED %UMBREG% UMBREG
CARDSNAP C8 GAP.BIN > GAP.OUT
CALL STATUS GAP
REM Under an older version, as SETVER gives it: upper memory is still
REM there, and still refused.
VER SET 4 0
CALL REFUSED %UMB% UMB4
VER SET 3 30
CALL REFUSED %UMB% UMB330
VER SET 5 0
REM Upper memory is linked, or not, as it was before the runs.
FINDRAM > AFTER.BAT
ECHO end> END.ST
