; CPU-bound workload for the core benchmark (CP/M conventions: loaded at 0100h, ends by
; returning to 0000h). Each round mixes the instruction families an interpreter spends its
; time on: 8-bit arithmetic and logic over a buffer through HL, records updated through
; IX+d, block moves, CALL/RET, DJNZ loops and CB bit operations. It prints a checksum at
; the end so that both cores can be seen to have done the same work.

rounds  equ 6000        ; the benchmark's length: about 0.5 G T-states

bufa    equ 8000h       ; 256-byte work buffer
bufb    equ 8100h       ; copy target
recs    equ 8200h       ; 64 records of 4 bytes

        org 100h

start:
        ; fill the buffer with a simple sequence
        ld hl,bufa
        ld b,0
        ld a,1
fill:   ld (hl),a
        add a,37
        rlca
        inc hl
        djnz fill
        ld hl,0
        ld (sum),hl
        ld bc,rounds
round:
        push bc
        call arith
        call records
        call moves
        call calls
        call bits
        pop bc
        dec bc
        ld a,b
        or c
        jp nz,round
        ; print the checksum
        ld hl,(sum)
        ld a,h
        call phex
        ld a,l
        call phex
        ld e,10
        ld c,2
        call 5
        ret

sum:    dw 0

addsum:                 ; sum += A, rotated
        ld hl,(sum)
        ld e,a
        ld d,0
        add hl,de
        add hl,hl
        jr nc,as_nc
        inc hl
as_nc:  ld (sum),hl
        ret

; 8-bit arithmetic and logic over the buffer through HL.
arith:
        ld hl,bufa
        ld b,0
        ld c,0
        xor a
ar_loop:
        add a,(hl)
        adc a,c
        ld c,a
        xor (hl)
        and 0F7h
        or b
        sub (hl)
        sbc a,3
        cp 80h
        jr c,ar_lo
        neg
ar_lo:  inc hl
        dec c
        inc c
        djnz ar_loop
        jp addsum

; Records through IX+d: count, total (16-bit), flags.
records:
        ld ix,recs
        ld b,64
        ld a,(sum)
rc_loop:
        inc (ix+0)
        ld e,(ix+1)
        ld d,(ix+2)
        add a,(ix+0)
        ld l,a
        ld h,0
        add hl,de
        ld (ix+1),l
        ld (ix+2),h
        xor (ix+3)
        ld (ix+3),a
        ld de,4
        add ix,de
        djnz rc_loop
        jp addsum

; Block moves: the buffer forward into bufb and back down, then a search.
moves:
        ld hl,bufa
        ld de,bufb
        ld bc,256
        ldir
        ld hl,bufb+255
        ld de,bufa+255
        ld bc,200
        lddr
        ld hl,bufa
        ld bc,256
        ld a,(sum+1)
        cpir
        ld a,c
        jp addsum

; CALL/RET and DJNZ: a nested loop around a small routine.
calls:
        ld b,32
        ld c,0
cl_outer:
        push bc
        ld b,8
cl_inner:
        call step
        djnz cl_inner
        pop bc
        djnz cl_outer
        ld a,c
        jp addsum
step:
        ld a,c
        add a,b
        rrca
        ld c,a
        ret

; CB bit operations on registers and on (HL).
bits:
        ld hl,bufa
        ld b,128
        ld c,0
bt_loop:
        ld a,(hl)
        bit 0,a
        jr z,bt_z
        set 7,c
        rl c
        jr bt_n
bt_z:   res 0,c
        rr c
bt_n:   bit 3,(hl)
        jr nz,bt_nz
        set 1,(hl)
bt_nz:  res 6,(hl)
        srl a
        sla c
        rlc (hl)
        inc hl
        djnz bt_loop
        ld a,c
        jp addsum

phex:
        push af
        rrca
        rrca
        rrca
        rrca
        call phexd
        pop af
phexd:  and 0Fh
        add a,'0'
        cp '9'+1
        jr c,phx
        add a,7
phx:    ld e,a
        ld c,2
        push hl
        call 5
        pop hl
        ret

        end start
