@ECHO OFF
REM With an EMS page frame: a window in it, and registers alone in it,
REM are refused.
FINDRAM > FOUND.BAT
CALL FOUND
CALL REFUSED %EMS% EMS
CALL REFUSED %EMSREG% EMSREG
REM And once another program has hooked int 67h, hiding the driver's name:
REM the device EMMXXXX0 still names the driver.
HOOK67 > HOOK67.OUT
CALL STATUS HOOK67
CALL REFUSED %EMS% EMSHOOK
ECHO end> END.ST
