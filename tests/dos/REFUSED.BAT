@ECHO OFF
REM REFUSED XX CASE: a dump at address byte XX into the new file
REM CASE.BIN, its status to CASE.ST; the bytes where its registers would
REM be are read before it into CASEB.REG and after it into CASEA.REG,
REM with PEEK's status to CASEB.ST and CASEA.ST.
PEEK %1 %2B.REG
CALL STATUS %2B
CARDSNAP %1 %2.BIN > %2.OUT
CALL STATUS %2
PEEK %1 %2A.REG
CALL STATUS %2A
