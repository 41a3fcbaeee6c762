#include "machine/basic/BasicTokens.h"

#include <array>
#include <cctype>
#include <cstdio>

namespace zx81::basic {

namespace {

// 0xC0 to 0xFF, in the order of the ROM's table at 0x0111.
constexpr std::array<std::string_view, 64> kHighTokens = {
    "\"\"", "AT", "TAB", "", "CODE", "VAL", "LEN", "SIN", "COS", "TAN", "ASN", "ACS", "ATN",
    "LN", "EXP", "INT", "SQR", "SGN", "ABS", "PEEK", "USR", "STR$", "CHR$", "NOT", "**", "OR",
    "AND", "<=", ">=", "<>", "THEN", "TO", "STEP", "LPRINT", "LLIST", "STOP", "SLOW", "FAST",
    "NEW", "SCROLL", "CONT", "DIM", "REM", "FOR", "GOTO", "GOSUB", "INPUT", "LOAD", "LIST",
    "LET", "PAUSE", "NEXT", "POKE", "PRINT", "PLOT", "RUN", "SAVE", "RAND", "IF", "CLS",
    "UNPLOT", "CLEAR", "RETURN", "COPY"};
constexpr std::array<std::string_view, 3> kLowTokens = {"RND", "INKEY$", "PI"};

// Plain characters 0x0B-0x3F; the graphics and the pound sign are escapes.
constexpr std::string_view kCharacters = "\"#$:?()><=+-*/;,.0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";

// The two characters after the backslash for graphics 1-10 and inverse 0x80-0x8A: for
// each half of the cell, left then right, ' top, . bottom, : both.
constexpr std::array<std::string_view, 11> kGraphics = {
    "  ", "' ", " '", "''", ". ", ": ", ".'", ":'", "##", ",,", "~~"};
constexpr std::array<std::string_view, 11> kInverseGraphics = {
    "::", ".:", ":.", "..", "':", " :", "'.", " .", "@@", ";;", "!!"};

bool alphanumeric(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; }

}  // namespace

std::string_view tokenSpelling(uint8_t code) {
  if (code >= 0xC0) return kHighTokens[code - 0xC0];
  if (code >= 0x40 && code <= 0x42) return kLowTokens[code - 0x40];
  return {};
}

bool tokenHasLeadingSpace(uint8_t code) {
  // Only from ** (0xD8) up, and only before a letter: the functions run on from what
  // comes before them.
  return code >= 0xD8 && alphanumeric(tokenSpelling(code).front());
}

bool tokenHasTrailingSpace(uint8_t code) {
  if (code < 0xC0 || tokenSpelling(code).empty()) return false;
  const char last = tokenSpelling(code).back();
  return alphanumeric(last) || last == '$';
}

char plainCharacter(uint8_t code) {
  if (code == 0) return ' ';
  if (code >= kQuote && code <= 0x3F && code != kPound) return kCharacters[code - kQuote];
  return 0;
}

std::optional<uint8_t> characterCode(char c) {
  if (c == ' ') return 0;
  const char upper = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  const std::size_t at = kCharacters.find(upper);
  if (at == std::string_view::npos) return std::nullopt;
  return static_cast<uint8_t>(kQuote + at);  // '#' lands on 0x0C, the pound sign
}

std::optional<uint8_t> graphicsCode(char left, char right) {
  for (std::size_t i = 0; i < kGraphics.size(); ++i) {
    if (kGraphics[i][0] == left && kGraphics[i][1] == right) return static_cast<uint8_t>(i);
    if (kInverseGraphics[i][0] == left && kInverseGraphics[i][1] == right) {
      return static_cast<uint8_t>(0x80 + i);
    }
  }
  return std::nullopt;
}

std::string characterText(uint8_t code) {
  const uint8_t base = code & 0x3F;
  const bool inverse = (code & 0x80) != 0;
  if (base <= 10 && (inverse || base != 0)) {
    return "\\" + std::string(inverse ? kInverseGraphics[base] : kGraphics[base]);
  }
  const char c = base == 0 ? ' ' : kCharacters[base - kQuote];
  return inverse ? std::string("%") + c : std::string(1, c);
}

std::string hexByte(uint8_t value) {
  char text[3];
  std::snprintf(text, sizeof text, "%02X", value);
  return text;
}

}  // namespace zx81::basic
