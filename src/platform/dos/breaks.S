# Ctrl-C, Ctrl-Break and critical errors: none of them may end the
# program behind the dump's back, for DOS would end it with status 0.
# install_break_handlers (breaks.cpp) puts these two in place.
#
# DOS calls both handlers from inside an int 21h call, with whatever DS
# DOS itself holds then: they reach their data through CS, which is the
# program's one segment, and keep every register but the answer in AL.

        .code16
        .text
        .globl  on_break, on_critical_error

# Ctrl-C or Ctrl-Break: written down for the dump, which looks once a
# page.  IRET, not RETF: DOS then goes on with the call it was in.
on_break:
        movb    $1, %cs:interrupt_asked
        iret

# A critical error: the handler before this one asks the user (or
# answers for the user), so Retry stays Retry.  Abort and Ignore become
# Fail where DOS offers it (bit 3 of AH, which DOS sets from 3.10 on;
# DOS 2's AH carries no such bits), for the call then reports the error;
# otherwise Ignore, with the call marked as failed, since DOS would end
# the program at an Abort with status 0.
# Int 24h is never entered twice at once, so the AH it gave can be kept
# in memory.
on_critical_error:
        movb    %ah, %cs:critical_error_actions
        pushf
        lcall   *%cs:previous_critical_error
        cmpb    $1, %al                 # Retry
        je      1f
        movb    $3, %al                 # Fail
        cmpb    $3, %cs:dos_major_version
        jb      2f
        testb   $8, %cs:critical_error_actions
        jnz     1f
2:      movb    $0, %al                 # Ignore
        movb    $1, %cs:critical_error_ignored
1:      iret

        .bss
        .globl  interrupt_asked, critical_error_ignored, previous_critical_error
interrupt_asked:
        .skip   1
critical_error_ignored:
        .skip   1
critical_error_actions:
        .skip   1
        .balign 2
previous_critical_error:                # offset, segment
        .skip   4
