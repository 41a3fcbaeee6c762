#pragma once

// EdTable: the byte after an ED prefix. Included by Z80Core.h.

#include <cstdint>

#include "core/Flags.h"

namespace zx81 {

template <class Core>
struct EdTable {
  using Handler = void (*)(Core&);

  template <uint8_t Op>
  static void handler(Core& c) {
    Core::illegalInstruction(c);
  }
};

}  // namespace zx81
