#include "debugger/MnemonicTables.h"

#include <array>
#include <cstddef>

namespace zx81 {

namespace {

// Every template is its own literal ending in "\0", so that a following digit can never
// extend an escape sequence.
#define ESC "\x9c"

// The eight operands r by bits 2-0, with the form given for the byte at HL.
#define R8(op, hl) \
  op "b\0" op "c\0" op "d\0" op "e\0" op "h\0" op "l\0" op hl "\0" op "a\0"
// The same on the index page: h and l become the index halves.
#define R8X(op) \
  op "b\0" op "c\0" op "d\0" op "e\0" op "i%h\0" op "i%l\0" op "(i%@h)\0" op "a\0"

// Eight accumulator operations, written with their one operand.
#define ALU_BLOCK(R) \
  R("add ") R("adc ") R("sub ") R("sbc ") R("and ") R("xor ") R("or ") R("cp ")
#define ALU_MAIN(op) R8(op, "(hl)")

// The CB page and its indexed twin differ only in how the byte at HL reads.
#define SHIFT_BLOCK(hl)                                                                   \
  R8("rlc ", hl) R8("rrc ", hl) R8("rl ", hl) R8("rr ", hl) R8("sla ", hl) R8("sra ", hl) \
  R8("sll ", hl) R8("srl ", hl)
#define BIT_BLOCK(op, hl)                                                          \
  R8(op " 0,", hl) R8(op " 1,", hl) R8(op " 2,", hl) R8(op " 3,", hl) R8(op " 4,", hl) \
  R8(op " 5,", hl) R8(op " 6,", hl) R8(op " 7,", hl)
#define CB_PAGE(hl) SHIFT_BLOCK(hl) BIT_BLOCK("bit", hl) BIT_BLOCK("res", hl) BIT_BLOCK("set", hl)

// ED opcodes without a mnemonic show as data bytes.
#define DB(xx) "db edh," #xx "h\0"
#define DB8(a, b, c, d, e, f, g, h) DB(a) DB(b) DB(c) DB(d) DB(e) DB(f) DB(g) DB(h)

constexpr char kMainPage[] =
    // 00-0F
    "nop\0" "ld bc,#h\0" "ld (bc),a\0" "inc bc\0" "inc b\0" "dec b\0" "ld b,*h\0" "rlca\0"
    "ex af,af'\0" "add hl,bc\0" "ld a,(bc)\0" "dec bc\0" "inc c\0" "dec c\0" "ld c,*h\0" "rrca\0"
    // 10-1F
    "djnz @h\0" "ld de,#h\0" "ld (de),a\0" "inc de\0" "inc d\0" "dec d\0" "ld d,*h\0" "rla\0"
    "jr @h\0" "add hl,de\0" "ld a,(de)\0" "dec de\0" "inc e\0" "dec e\0" "ld e,*h\0" "rra\0"
    // 20-2F
    "jr nz,@h\0" "ld hl,#h\0" "ld (#h),hl\0" "inc hl\0" "inc h\0" "dec h\0" "ld h,*h\0" "daa\0"
    "jr z,@h\0" "add hl,hl\0" "ld hl,(#h)\0" "dec hl\0" "inc l\0" "dec l\0" "ld l,*h\0" "cpl\0"
    // 30-3F
    "jr nc,@h\0" "ld sp,#h\0" "ld (#h),a\0" "inc sp\0" "inc (hl)\0" "dec (hl)\0" "ld (hl),*h\0"
    "scf\0"
    "jr c,@h\0" "add hl,sp\0" "ld a,(#h)\0" "dec sp\0" "inc a\0" "dec a\0" "ld a,*h\0" "ccf\0"
    // 40-7F
    R8("ld b,", "(hl)") R8("ld c,", "(hl)") R8("ld d,", "(hl)") R8("ld e,", "(hl)")
    R8("ld h,", "(hl)") R8("ld l,", "(hl)")
    "ld (hl),b\0" "ld (hl),c\0" "ld (hl),d\0" "ld (hl),e\0" "ld (hl),h\0" "ld (hl),l\0" "halt\0"
    "ld (hl),a\0"
    R8("ld a,", "(hl)")
    // 80-BF
    ALU_BLOCK(ALU_MAIN)
    // C0-CF
    "ret nz\0" "pop bc\0" "jp nz,#h\0" "jp #h\0" "call nz,#h\0" "push bc\0" "add *h\0" "rst 00h\0"
    "ret z\0" "ret\0" "jp z,#h\0" ESC "1\0" "call z,#h\0" "call #h\0" "adc *h\0" "rst 08h\0"
    // D0-DF
    "ret nc\0" "pop de\0" "jp nc,#h\0" "outa (*h)\0" "call nc,#h\0" "push de\0" "sub *h\0"
    "rst 10h\0"
    "ret c\0" "exx\0" "jp c,#h\0" "ina (*h)\0" "call c,#h\0" ESC "x3\0" "sbc *h\0" "rst 18h\0"
    // E0-EF
    "ret po\0" "pop hl\0" "jp po,#h\0" "ex hl,(sp)\0" "call po,#h\0" "push hl\0" "and *h\0"
    "rst 20h\0"
    "ret pe\0" "ld pc,hl\0" "jp pe,#h\0" "ex de,hl\0" "call pe,#h\0" ESC "2\0" "xor *h\0"
    "rst 28h\0"
    // F0-FF
    "ret p\0" "pop af\0" "jp p,#h\0" "di\0" "call p,#h\0" "push af\0" "or *h\0" "rst 30h\0"
    "ret m\0" "ld sp,hl\0" "jp m,#h\0" "ei\0" "call m,#h\0" ESC "y3\0" "cp *h\0" "rst 38h\0";

constexpr char kCbPage[] = CB_PAGE("(hl)");

constexpr char kEdPage[] =
    // 00-3F
    DB8(00, 01, 02, 03, 04, 05, 06, 07) DB8(08, 09, 0a, 0b, 0c, 0d, 0e, 0f)
    DB8(10, 11, 12, 13, 14, 15, 16, 17) DB8(18, 19, 1a, 1b, 1c, 1d, 1e, 1f)
    DB8(20, 21, 22, 23, 24, 25, 26, 27) DB8(28, 29, 2a, 2b, 2c, 2d, 2e, 2f)
    DB8(30, 31, 32, 33, 34, 35, 36, 37) DB8(38, 39, 3a, 3b, 3c, 3d, 3e, 3f)
    // 40-4F
    "in b,(c)\0" "out (c),b\0" "sbc hl,bc\0" "ld (#h),bc\0" "neg\0" "retn\0" "im 0\0" "ld i,a\0"
    "in c,(c)\0" "out (c),c\0" "adc hl,bc\0" "ld bc,(#h)\0" DB(4c) "reti\0" DB(4e) "ld r,a\0"
    // 50-5F
    "in d,(c)\0" "out (c),d\0" "sbc hl,de\0" "ld (#h),de\0" DB(54) DB(55) "im 1\0" "ld a,i\0"
    "in e,(c)\0" "out (c),e\0" "adc hl,de\0" "ld de,(#h)\0" DB(5c) DB(5d) "im 2\0" "ld a,r\0"
    // 60-6F
    "in h,(c)\0" "out (c),h\0" "sbc hl,hl\0" "ld (#h),hl\0" DB(64) DB(65) DB(66) "rrd\0"
    "in l,(c)\0" "out (c),l\0" "adc hl,hl\0" "ld hl,(#h)\0" DB(6c) DB(6d) DB(6e) "rld\0"
    // 70-7F
    "in f,(c)\0" DB(71) "sbc hl,sp\0" "ld (#h),sp\0" DB(74) DB(75) DB(76) DB(77)
    "in a,(c)\0" "out (c),a\0" "adc hl,sp\0" "ld sp,(#h)\0" DB(7c) DB(7d) DB(7e) DB(7f)
    // 80-9F
    DB8(80, 81, 82, 83, 84, 85, 86, 87) DB8(88, 89, 8a, 8b, 8c, 8d, 8e, 8f)
    DB8(90, 91, 92, 93, 94, 95, 96, 97) DB8(98, 99, 9a, 9b, 9c, 9d, 9e, 9f)
    // A0-BF
    "ldi\0" "cpi\0" "ini\0" "outi\0" DB(a4) DB(a5) DB(a6) DB(a7)
    "ldd\0" "cpd\0" "ind\0" "outd\0" DB(ac) DB(ad) DB(ae) DB(af)
    "ldir\0" "cpir\0" "inir\0" "otir\0" DB(b4) DB(b5) DB(b6) DB(b7)
    "lddr\0" "cpdr\0" "indr\0" "otdr\0" DB(bc) DB(bd) DB(be) DB(bf)
    // C0-FF, the traps F9-FF included
    DB8(c0, c1, c2, c3, c4, c5, c6, c7) DB8(c8, c9, ca, cb, cc, cd, ce, cf)
    DB8(d0, d1, d2, d3, d4, d5, d6, d7) DB8(d8, d9, da, db, dc, dd, de, df)
    DB8(e0, e1, e2, e3, e4, e5, e6, e7) DB8(e8, e9, ea, eb, ec, ed, ee, ef)
    DB8(f0, f1, f2, f3, f4, f5, f6, f7) DB8(f8, f9, fa, fb, fc, fd, fe, ff);

#define ALU_INDEX(op) R8X(op)

// The unprefixed page with HL, H, L and (HL) turned into the index register, its halves
// and (index + d); an instruction without any of them reads as on the unprefixed page.
constexpr char kIndexPage[] =
    // 00-0F
    "nop\0" "ld bc,#h\0" "ld (bc),a\0" "inc bc\0" "inc b\0" "dec b\0" "ld b,*h\0" "rlca\0"
    "ex af,af'\0" "add i%,bc\0" "ld a,(bc)\0" "dec bc\0" "inc c\0" "dec c\0" "ld c,*h\0" "rrca\0"
    // 10-1F
    "djnz @h\0" "ld de,#h\0" "ld (de),a\0" "inc de\0" "inc d\0" "dec d\0" "ld d,*h\0" "rla\0"
    "jr @h\0" "add i%,de\0" "ld a,(de)\0" "dec de\0" "inc e\0" "dec e\0" "ld e,*h\0" "rra\0"
    // 20-2F
    "jr nz,@h\0" "ld i%,#h\0" "ld (#h),i%\0" "inc i%\0" "inc i%h\0" "dec i%h\0" "ld i%h,*h\0"
    "daa\0"
    "jr z,@h\0" "add i%,i%\0" "ld i%,(#h)\0" "dec i%\0" "inc i%l\0" "dec i%l\0" "ld i%l,*h\0"
    "cpl\0"
    // 30-3F
    "jr nc,@h\0" "ld sp,#h\0" "ld (#h),a\0" "inc sp\0" "inc (i%@h)\0" "dec (i%@h)\0"
    "ld (i%@h),*h\0" "scf\0"
    "jr c,@h\0" "add i%,sp\0" "ld a,(#h)\0" "dec sp\0" "inc a\0" "dec a\0" "ld a,*h\0" "ccf\0"
    // 40-7F: a load through (index + d) keeps plain H and L as its other operand
    R8X("ld b,") R8X("ld c,") R8X("ld d,") R8X("ld e,")
    "ld i%h,b\0" "ld i%h,c\0" "ld i%h,d\0" "ld i%h,e\0" "ld i%h,i%h\0" "ld i%h,i%l\0"
    "ld h,(i%@h)\0" "ld i%h,a\0"
    "ld i%l,b\0" "ld i%l,c\0" "ld i%l,d\0" "ld i%l,e\0" "ld i%l,i%h\0" "ld i%l,i%l\0"
    "ld l,(i%@h)\0" "ld i%l,a\0"
    "ld (i%@h),b\0" "ld (i%@h),c\0" "ld (i%@h),d\0" "ld (i%@h),e\0" "ld (i%@h),h\0"
    "ld (i%@h),l\0" "halt\0" "ld (i%@h),a\0"
    R8X("ld a,")
    // 80-BF
    ALU_BLOCK(ALU_INDEX)
    // C0-CF
    "ret nz\0" "pop bc\0" "jp nz,#h\0" "jp #h\0" "call nz,#h\0" "push bc\0" "add *h\0" "rst 00h\0"
    "ret z\0" "ret\0" "jp z,#h\0" ESC "4\0" "call z,#h\0" "call #h\0" "adc *h\0" "rst 08h\0"
    // D0-DF
    "ret nc\0" "pop de\0" "jp nc,#h\0" "outa (*h)\0" "call nc,#h\0" "push de\0" "sub *h\0"
    "rst 10h\0"
    "ret c\0" "exx\0" "jp c,#h\0" "ina (*h)\0" "call c,#h\0" ESC "x3\0" "sbc *h\0" "rst 18h\0"
    // E0-EF
    "ret po\0" "pop i%\0" "jp po,#h\0" "ex i%,(sp)\0" "call po,#h\0" "push i%\0" "and *h\0"
    "rst 20h\0"
    "ret pe\0" "ld pc,i%\0" "jp pe,#h\0" "ex de,i%\0" "call pe,#h\0" ESC "2\0" "xor *h\0"
    "rst 28h\0"
    // F0-FF
    "ret p\0" "pop af\0" "jp p,#h\0" "di\0" "call p,#h\0" "push af\0" "or *h\0" "rst 30h\0"
    "ret m\0" "ld sp,i%\0" "jp m,#h\0" "ei\0" "call m,#h\0" ESC "y3\0" "cp *h\0" "rst 38h\0";

constexpr char kIndexBitPage[] = CB_PAGE("(i%^h)");

#undef ALU_INDEX
#undef DB8
#undef DB
#undef CB_PAGE
#undef BIT_BLOCK
#undef SHIFT_BLOCK
#undef ALU_MAIN
#undef ALU_BLOCK
#undef R8X
#undef R8
#undef ESC

// One entry per page, in MnemonicPage order.
constexpr std::array<TemplateOffsets, kMnemonicTableCount> kTemplateOffsets = {
    indexTemplates(kMainPage), indexTemplates(kCbPage), indexTemplates(kEdPage),
    indexTemplates(kIndexPage), indexTemplates(kIndexBitPage),
};

}  // namespace

// The string literal's own terminator is left out of the size: it ends no template.
const MnemonicTable MnemonicTables[kMnemonicTableCount] = {
    {kMainPage, sizeof kMainPage - 1},
    {kCbPage, sizeof kCbPage - 1},
    {kEdPage, sizeof kEdPage - 1},
    {kIndexPage, sizeof kIndexPage - 1},
    {kIndexBitPage, sizeof kIndexBitPage - 1},
};

const char* findTemplate(int page, uint8_t opcode) {
  return MnemonicTables[page].templates + kTemplateOffsets[page][opcode];
}

}  // namespace zx81
