#pragma once

// The Quicksilva character board (QS CHRS), with its switch on: 128 patterns of the user's
// own in its 1K of RAM at 0x8400-0x87FF, shown in place of the ROM's (see
// CharacterPatterns.h). Its RAM is the machine's own from 16K up, which is why it is fitted
// only to those machines; the switch has no register, so its snapshot section is empty.

#include "machine/devices/Device.h"

namespace zx81 {

class QuicksilvaCharacterBoard final : public Device {
 public:
  const char* name() const override { return "qs-characters"; }
  PatternRule patternRule() const override { return PatternRule::Quicksilva; }
};

}  // namespace zx81
