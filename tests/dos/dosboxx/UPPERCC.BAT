@ECHO OFF
REM DOSBox-X's own DOS, with upper memory from CC00 and an EMS page
REM frame at E000: a window at the start of upper memory, registers
REM alone in it, and a window in the page frame are refused; a window in
REM DOS's gap below upper memory, where a card may be, is not.
CALL WATCHED CC UMB
CALL WATCHED CA UMBREG
CALL WATCHED E0 EMS
ERRTO GAP.ERR CARDSNAP.COM C8 GAP.BIN > GAP.OUT
CALL STATUS GAP
ECHO end> END.ST
