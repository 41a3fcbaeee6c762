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

#include <cstdint>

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

// The template of an opcode, through an index of the page built at compile time.
const char* findTemplate(int page, uint8_t opcode);

}  // namespace zx81
