; HOOK67.COM: stays resident with int 67h hooked, as an EMS client or a
; memory manager's helper does: it hands every call on to the driver,
; but int 67h's segment is now its own, which holds no driver name at
; 000Ah.  Status 0, or 1 when no int 67h handler is there to chain to.
        cpu     8086
        org     100h

        jmp     install

old67:  dw      0, 0

hook67: jmp     far [cs:old67]

install:
        mov     ax, 3567h
        int     21h
        mov     [old67], bx
        mov     [old67 + 2], es
        mov     ax, es
        or      ax, bx
        jz      .none
        mov     ax, 2567h
        mov     dx, hook67
        int     21h
        mov     ax, 3100h               ; resident up to install
        mov     dx, (install - $$ + 100h + 15) / 16
        int     21h
.none:  mov     ax, 4C01h
        int     21h
