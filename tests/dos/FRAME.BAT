@ECHO OFF
REM With an EMS page frame: a window in it, and registers alone in it,
REM are refused.
FINDRAM > FOUND.BAT
CALL FOUND
CALL REFUSED %EMS% EMS
CALL REFUSED %EMSREG% EMSREG
ECHO end> END.ST
