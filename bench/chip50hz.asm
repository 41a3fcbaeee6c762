; For sound-bench: writes all 14 AY registers on the ZonX ports 50 times a second (a new
; note each time, tone A with noise on B and an envelope on C), the NMI generator off.

        org 07000h

        di
        ld sp, 06F00h
        out (0FDh), a
        ld hl, 0
round:  inc hl
        ld d, 0
        ld ix, values
        ld a, l
        ld (values), a          ; tone A's period moves on every round
regs:   ld a, d
        out (0CFh), a
        ld a, (ix+0)
        out (0Fh), a
        inc ix
        inc d
        ld a, d
        cp 14
        jr nz, regs
        ld bc, 2490             ; 2,490 rounds of 26 T-states: with the writes, 1/50 s
wait:   dec bc
        ld a, b
        or c
        jr nz, wait
        jr round

values: db 0, 1, 200, 0, 50, 2, 9, 0x2C, 15, 12, 0x10, 0, 20, 14
