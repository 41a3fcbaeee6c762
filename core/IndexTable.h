#pragma once

// IndexTable (the byte after DD or FD) and IndexBitTable (the last byte of DD CB d op and
// FD CB d op). Each is one template instantiated for IX (IY = false) and IY (IY = true).
// Included by Z80Core.h.

#include <cstdint>

#include "core/Flags.h"

namespace zx81 {

template <class Core, bool IY>
struct IndexTable {
  using Handler = void (*)(Core&);

  template <uint8_t Op>
  static void handler(Core& c) {
    if constexpr (Op == 0xDD) {
      Core::template indexPrefix<false>(c);
    } else if constexpr (Op == 0xFD) {
      Core::template indexPrefix<true>(c);
    } else if constexpr (Op == 0xCB) {
      Core::template indexBitPrefix<IY>(c);
    } else {
      Core::illegalInstruction(c);
    }
  }
};

template <class Core, bool IY>
struct IndexBitTable {
  using Handler = void (*)(Core&);

  template <uint8_t Op>
  static void handler(Core& c) {
    Core::illegalInstruction(c);
  }
};

}  // namespace zx81
