#pragma once

// ZX81 BASIC as text: the ROM's keyword and function spellings, the spaces its LIST prints
// round them, and the one escape form this emulator writes for what has no ASCII form.
//
// Escapes (the ZXText2P conventions, read back as written):
//   \' \ ' \'' \. \: \.' \:' \## \,, \~~   graphics 1-10 (a quadrant mark per column:
//   \:: \.: \:. \.. \': \ : \'. \ . \@@ \;; \!!  ' top, . bottom, : both) and their inverses
//   %C        the inverse of the character C (%A, %", %#)
//   #         the pound sign (its place in the UK's ASCII)
//   \{..}     raw codes: two hex digits each, or a token's spelling, separated by spaces:
//             \{7E 84 20 00 00 00} (a number's hidden form), \{C9}, \{**}

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zx81::basic {

inline constexpr uint8_t kQuote = 0x0B;
inline constexpr uint8_t kPound = 0x0C;
inline constexpr uint8_t kNumberMark = 0x7E;
inline constexpr uint8_t kNewline = 0x76;
inline constexpr uint8_t kRem = 0xEA;
inline constexpr uint8_t kThen = 0xDE;
inline constexpr uint8_t kQuoteToken = 0xC0;  // "" : a quote inside a string

// The spelling of a token (0x40-0x42, 0xC0-0xFF), empty for other codes and 0xC3.
std::string_view tokenSpelling(uint8_t code);
// A keyword that begins a statement (LPRINT 0xE1 to COPY 0xFF).
inline bool isKeyword(uint8_t code) { return code >= 0xE1; }
inline bool isToken(uint8_t code) { return !tokenSpelling(code).empty(); }
// The ROM's LIST puts a space before a token when the last thing printed did not end in
// one, and after it, as decided here from the spelling (ROM 0x094B).
bool tokenHasLeadingSpace(uint8_t code);
bool tokenHasTrailingSpace(uint8_t code);

// A character code (0x00-0x3F, 0x80-0xBF) as text: plain ASCII, an escape or %C.
std::string characterText(uint8_t code);
// The ASCII character of a plain character code (0x0B-0x3F, 0x00); 0 for others.
char plainCharacter(uint8_t code);
// The character code of an ASCII character (upper or lower case); nullopt when none.
std::optional<uint8_t> characterCode(char c);
// The code of a graphics escape's two characters (after the backslash); nullopt if none.
std::optional<uint8_t> graphicsCode(char left, char right);

std::string hexByte(uint8_t value);

}  // namespace zx81::basic
