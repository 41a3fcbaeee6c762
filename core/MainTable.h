#pragma once

// MainTable: the handler of every first opcode byte. Included by Z80Core.h.

#include <cstdint>

#include "core/Flags.h"

namespace zx81 {

template <class Core>
struct MainTable {
  using Handler = void (*)(Core&);

  template <uint8_t Op>
  static void handler(Core& c) {
    if constexpr (Op == 0xCB) {
      Core::cbPrefix(c);
    } else if constexpr (Op == 0xED) {
      Core::edPrefix(c);
    } else if constexpr (Op == 0xDD) {
      Core::template indexPrefix<false>(c);
    } else if constexpr (Op == 0xFD) {
      Core::template indexPrefix<true>(c);
    } else if constexpr (Op == 0x00) {  // NOP
      c.tStateCounter += 4;
    } else {
      Core::illegalInstruction(c);
    }
  }
};

}  // namespace zx81
