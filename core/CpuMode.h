#pragma once

// The processor's instruction set, a compile-time policy of the dispatch tables like the
// bus: every table is instantiated once per mode, so neither mode tests the other at run
// time and the strict tables are exactly what they would be alone.
//
//   StrictZ80: the documented instruction set; bits 5 and 3 of F follow this core's own
//              rules, and the undocumented opcodes are illegal (they open the debugger).
//   FullZ80:   an NMOS Z80 as the silicon behaves: redundant and ignored DD/FD prefixes,
//              DD CB register copies, the ED no-operations and mirrors, bits 5 and 3 of
//              every flag result and the internal MEMPTR register that decides some of them.

#include <cstdint>
#include <optional>
#include <string_view>

namespace zx81 {

struct StrictZ80 {
  static constexpr bool kFull = false;
};
struct FullZ80 {
  static constexpr bool kFull = true;
};

// The mode as a run-time choice (command line); the main loop picks the instantiation.
enum class CpuMode : uint8_t { Strict, Full };

inline constexpr std::string_view cpuModeName(CpuMode mode) {
  return mode == CpuMode::Full ? "full" : "strict";
}
inline std::optional<CpuMode> parseCpuMode(std::string_view name) {
  if (name == "strict") return CpuMode::Strict;
  if (name == "full") return CpuMode::Full;
  return std::nullopt;
}

}  // namespace zx81
