// The disassembler's ED and DD CB / FD CB pages for the full processor mode: the ED
// mirrors and no-operations by the names of what they do, OUT (C),0, and the indexed bit
// forms that also load a register. Every text fits the listing's 17 columns: the
// rotations read "ld b,rlc (ix+05h)", RES and SET with a register "res 0,(ix+05h),b".

#include "debugger/MnemonicTables.h"

namespace zx81 {

namespace {

#define NOP8 "nop\0" "nop\0" "nop\0" "nop\0" "nop\0" "nop\0" "nop\0" "nop\0"
#define DB(xx) "db edh," #xx "h\0"

constexpr char kFullEdPage[] =
    // 00-3F
    NOP8 NOP8 NOP8 NOP8 NOP8 NOP8 NOP8 NOP8
    // 40-4F
    "in b,(c)\0" "out (c),b\0" "sbc hl,bc\0" "ld (#h),bc\0" "neg\0" "retn\0" "im 0\0" "ld i,a\0"
    "in c,(c)\0" "out (c),c\0" "adc hl,bc\0" "ld bc,(#h)\0" "neg\0" "reti\0" "im 0\0" "ld r,a\0"
    // 50-5F
    "in d,(c)\0" "out (c),d\0" "sbc hl,de\0" "ld (#h),de\0" "neg\0" "retn\0" "im 1\0" "ld a,i\0"
    "in e,(c)\0" "out (c),e\0" "adc hl,de\0" "ld de,(#h)\0" "neg\0" "retn\0" "im 2\0" "ld a,r\0"
    // 60-6F
    "in h,(c)\0" "out (c),h\0" "sbc hl,hl\0" "ld (#h),hl\0" "neg\0" "retn\0" "im 0\0" "rrd\0"
    "in l,(c)\0" "out (c),l\0" "adc hl,hl\0" "ld hl,(#h)\0" "neg\0" "retn\0" "im 0\0" "rld\0"
    // 70-7F
    "in f,(c)\0" "out (c),0\0" "sbc hl,sp\0" "ld (#h),sp\0" "neg\0" "retn\0" "im 1\0" "nop\0"
    "in a,(c)\0" "out (c),a\0" "adc hl,sp\0" "ld sp,(#h)\0" "neg\0" "retn\0" "im 2\0" "nop\0"
    // 80-9F
    NOP8 NOP8 NOP8 NOP8
    // A0-BF
    "ldi\0" "cpi\0" "ini\0" "outi\0" "nop\0" "nop\0" "nop\0" "nop\0"
    "ldd\0" "cpd\0" "ind\0" "outd\0" "nop\0" "nop\0" "nop\0" "nop\0"
    "ldir\0" "cpir\0" "inir\0" "otir\0" "nop\0" "nop\0" "nop\0" "nop\0"
    "lddr\0" "cpdr\0" "indr\0" "otdr\0" "nop\0" "nop\0" "nop\0" "nop\0"
    // C0-FF: the ZX81 machine's traps FA-FD stay data bytes
    NOP8 NOP8 NOP8 NOP8 NOP8 NOP8 NOP8
    "nop\0" "nop\0" DB(fa) DB(fb) DB(fc) DB(fd) "nop\0" "nop\0";

// A rotation or shift into register r and (index + d).
#define LOAD8(op)                                                                        \
  "ld b," op "(i%^h)\0" "ld c," op "(i%^h)\0" "ld d," op "(i%^h)\0" "ld e," op "(i%^h)\0" \
  "ld h," op "(i%^h)\0" "ld l," op "(i%^h)\0" op "(i%^h)\0" "ld a," op "(i%^h)\0"
// RES or SET into (index + d) and register r.
#define STORE8(op)                                                                    \
  op "(i%^h),b\0" op "(i%^h),c\0" op "(i%^h),d\0" op "(i%^h),e\0" op "(i%^h),h\0"     \
  op "(i%^h),l\0" op "(i%^h)\0" op "(i%^h),a\0"
// BIT reads (index + d) whatever the register field.
#define BIT8(n)                                                                        \
  "bit " n ",(i%^h)\0" "bit " n ",(i%^h)\0" "bit " n ",(i%^h)\0" "bit " n ",(i%^h)\0"   \
  "bit " n ",(i%^h)\0" "bit " n ",(i%^h)\0" "bit " n ",(i%^h)\0" "bit " n ",(i%^h)\0"
#define EACH_BIT(M, op) \
  M(op "0,") M(op "1,") M(op "2,") M(op "3,") M(op "4,") M(op "5,") M(op "6,") M(op "7,")

constexpr char kFullIndexBitPage[] =
    LOAD8("rlc ") LOAD8("rrc ") LOAD8("rl ") LOAD8("rr ") LOAD8("sla ") LOAD8("sra ")
    LOAD8("sll ") LOAD8("srl ")
    BIT8("0") BIT8("1") BIT8("2") BIT8("3") BIT8("4") BIT8("5") BIT8("6") BIT8("7")
    EACH_BIT(STORE8, "res ") EACH_BIT(STORE8, "set ");

#undef EACH_BIT
#undef BIT8
#undef STORE8
#undef LOAD8
#undef DB
#undef NOP8

constexpr TemplateOffsets kFullEdOffsets = indexTemplates(kFullEdPage);
constexpr TemplateOffsets kFullIndexBitOffsets = indexTemplates(kFullIndexBitPage);

}  // namespace

const char* findTemplate(int page, uint8_t opcode, CpuMode mode) {
  if (mode == CpuMode::Full) {
    if (page == PageEd) return kFullEdPage + kFullEdOffsets[opcode];
    if (page == PageIndexBit) return kFullIndexBitPage + kFullIndexBitOffsets[opcode];
  }
  return findTemplate(page, opcode);
}

}  // namespace zx81
