#pragma once

// The CHR$128 character board: 128 patterns of the user's own in the RAM at 0x2000-0x3FFF,
// a code's bit 7 choosing the second 64 (which the ULA still inverts), while bit 0 of I is
// set (see CharacterPatterns.h). It has no registers: I alone switches it, so its snapshot
// section is empty.

#include "machine/devices/Device.h"

namespace zx81 {

class Chr128Board final : public Device {
 public:
  const char* name() const override { return "chr128"; }
  PatternRule patternRule() const override { return PatternRule::Chr128; }
};

}  // namespace zx81
