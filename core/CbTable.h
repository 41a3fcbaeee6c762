#pragma once

// CbTable: the byte after a CB prefix. Included by Z80Core.h.

#include <cstdint>

#include "core/Flags.h"

namespace zx81 {

template <class Core>
struct CbTable {
  using Handler = void (*)(Core&);

  template <uint8_t Op>
  static void handler(Core& c) {
    Core::illegalInstruction(c);
  }
};

}  // namespace zx81
