@ECHO OFF
REM WATCHED XX CASE: a dump at address byte XX into the new file
REM CASE.BIN, its status to CASE.ST and its standard error to CASE.ERR;
REM the bytes where its registers would be are read before it into
REM CASEB.REG and after it into CASEA.REG.
PEEK %1 %2B.REG
ERRTO %2.ERR CARDSNAP.COM %1 %2.BIN > %2.OUT
CALL STATUS %2
PEEK %1 %2A.REG
