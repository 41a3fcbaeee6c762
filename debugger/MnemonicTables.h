#pragma once

// The disassembler's mnemonic templates: five pages of 256 templates each, in opcode
// order, stored back to back and each ended by NUL. Inside a template:
//
//   #   the 16-bit little-endian value at the current address, 4 hex digits (2 bytes)
//   *   the byte there, 2 hex digits (1 byte)
//   @   the byte there as a signed displacement: "+05" or "-80" (1 byte)
//   %   the index letter, x or y
//   ^   the displacement a DD CB / FD CB instruction keeps before its final opcode
//   0x9C  escape to another page: an optional index letter (above '9'), then the page
//         number as a digit; for page 4 the displacement byte is read first.
//
// Templates are lower case; the text output prints letters as capitals.

#include <array>
#include <cstddef>
#include <cstdint>

#include "core/CpuMode.h"

namespace zx81 {

inline constexpr uint8_t kMnemonicEscape = 0x9C;
inline constexpr int kMnemonicTableCount = 5;

enum MnemonicPage : uint8_t {
  PageMain = 0,      // unprefixed
  PageCb = 1,        // CB
  PageEd = 2,        // ED
  PageIndex = 3,     // DD and FD
  PageIndexBit = 4,  // DD CB and FD CB
};

struct MnemonicTable {
  const char* templates;  // 256 NUL-ended templates, back to back
  unsigned size;          // bytes, the last NUL included
};

extern const MnemonicTable MnemonicTables[kMnemonicTableCount];

// The template of an opcode, through an index of the page built at compile time. The full
// processor mode (FullModeMnemonicTables.cpp) has ED and DD CB / FD CB pages of its own for
// what that mode runs beyond the strict set; the other pages are shared.
const char* findTemplate(int page, uint8_t opcode);
const char* findTemplate(int page, uint8_t opcode, CpuMode mode);

// Where each template of a page begins, found once at compile time, so that a lookup costs
// the same whatever the opcode: memory full of prefixes walks tens of thousands of them per
// listing line. A page without exactly 256 templates does not compile.
using TemplateOffsets = std::array<uint16_t, 256>;

template <std::size_t N>
constexpr TemplateOffsets indexTemplates(const char (&page)[N]) {
  static_assert(N <= 0x10000, "template offsets are 16-bit");
  TemplateOffsets offsets{};
  unsigned count = 0;
  offsets[0] = 0;
  // The literal's own terminator, at N - 1, ends no template.
  for (std::size_t i = 0; i + 1 < N; ++i) {
    if (page[i] != '\0') continue;
    if (++count < 256) offsets[count] = static_cast<uint16_t>(i + 1);
  }
  if (count != 256) throw "a mnemonic page must hold exactly 256 templates";
  return offsets;
}


}  // namespace zx81
