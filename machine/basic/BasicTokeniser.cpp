#include "machine/basic/BasicTokeniser.h"

#include <algorithm>
#include <cctype>
#include <map>

#include "machine/basic/BasicTokens.h"

namespace zx81::basic {

namespace {

bool isAlnum(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
char upper(char c) { return static_cast<char>(std::toupper(static_cast<unsigned char>(c))); }

bool startsWithNoCase(std::string_view text, std::size_t at, std::string_view word) {
  if (text.size() - at < word.size()) return false;
  for (std::size_t i = 0; i < word.size(); ++i) {
    if (upper(text[at + i]) != word[i]) return false;
  }
  return true;
}

// The token spelled at `at`, longest first: keywords where a statement begins, the others
// elsewhere. A spelling of letters must not run on from a name or into one (TOTAL is a
// variable, not TO TAL), but a keyword that begins a statement may run into what follows
// (GOTO10).
struct TokenMatch {
  uint8_t code = 0;
  std::size_t length = 0;
};
std::optional<TokenMatch> matchToken(std::string_view text, std::size_t at, bool statementStart) {
  if (at > 0 && isAlnum(text[at - 1]) && isAlnum(text[at])) return std::nullopt;
  std::optional<TokenMatch> best;
  for (int code = 0x40; code <= 0xFF; ++code) {
    const std::string_view spelling = tokenSpelling(static_cast<uint8_t>(code));
    if (spelling.empty() || code == kQuoteToken) continue;
    if (isKeyword(static_cast<uint8_t>(code)) != statementStart) continue;
    if (!startsWithNoCase(text, at, spelling)) continue;
    const std::size_t end = at + spelling.size();
    if (!statementStart && isAlnum(spelling.back()) && end < text.size() && isAlnum(text[end])) continue;
    if (!best || spelling.size() > best->length) best = TokenMatch{static_cast<uint8_t>(code), spelling.size()};
  }
  return best;
}

std::optional<uint8_t> tokenNamed(std::string_view name) {
  for (int code = 0x40; code <= 0xFF; ++code) {
    const std::string_view spelling = tokenSpelling(static_cast<uint8_t>(code));
    if (!spelling.empty() && spelling.size() == name.size() && startsWithNoCase(name, 0, spelling)) {
      return static_cast<uint8_t>(code);
    }
  }
  return std::nullopt;
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  c = upper(c);
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// \{..} at `at` (the backslash): its bytes, and the length of the escape; an error text.
bool readRawEscape(std::string_view text, std::size_t at, std::vector<uint8_t>& bytes,
                   std::size_t& length, std::string& error) {
  const std::size_t close = text.find('}', at + 2);
  if (close == std::string_view::npos) {
    error = "\\{ without its closing }";
    return false;
  }
  std::string_view inside = text.substr(at + 2, close - at - 2);
  std::size_t i = 0;
  while (i < inside.size()) {
    if (inside[i] == ' ') {
      ++i;
      continue;
    }
    std::size_t end = inside.find(' ', i);
    if (end == std::string_view::npos) end = inside.size();
    const std::string_view item = inside.substr(i, end - i);
    if (item.size() == 2 && hexValue(item[0]) >= 0 && hexValue(item[1]) >= 0) {
      bytes.push_back(static_cast<uint8_t>(hexValue(item[0]) * 16 + hexValue(item[1])));
    } else if (const auto code = tokenNamed(item)) {
      bytes.push_back(*code);
    } else {
      error = "\\{" + std::string(inside) + "}: \"" + std::string(item) +
              "\" is neither two hex digits nor a token";
      return false;
    }
    i = end;
  }
  if (bytes.empty()) {
    error = "\\{} holds no codes";
    return false;
  }
  length = close - at + 1;
  return true;
}

// The pound sign as UTF-8 or Latin-1, or '#'.
std::size_t poundLength(std::string_view text, std::size_t at) {
  if (text[at] == '#') return 1;
  if (static_cast<unsigned char>(text[at]) == 0xA3) return 1;
  if (static_cast<unsigned char>(text[at]) == 0xC2 && at + 1 < text.size() &&
      static_cast<unsigned char>(text[at + 1]) == 0xA3) {
    return 2;
  }
  return 0;
}

// A character of the ZX81 written at `at`: plain, a graphics escape, %C or the pound
// sign; its code and length, or nullopt when none starts there.
std::optional<std::pair<uint8_t, std::size_t>> readCharacter(std::string_view text, std::size_t at) {
  const char c = text[at];
  if (const std::size_t pound = poundLength(text, at)) return std::pair<uint8_t, std::size_t>{kPound, pound};
  if (c == '\\') {
    if (at + 2 < text.size()) {
      if (const auto code = graphicsCode(text[at + 1], text[at + 2])) {
        return std::pair<uint8_t, std::size_t>{*code, 3};
      }
    }
    return std::nullopt;
  }
  if (c == '%' && at + 1 < text.size()) {
    if (const auto inner = readCharacter(text, at + 1); inner && !(inner->first & 0x80) && text[at + 1] != '%') {
      return std::pair<uint8_t, std::size_t>{static_cast<uint8_t>(inner->first | 0x80), inner->second + 1};
    }
    return std::nullopt;
  }
  if (const auto code = characterCode(c)) return std::pair<uint8_t, std::size_t>{*code, 1};
  return std::nullopt;
}

std::string shown(std::string_view text, std::size_t at) {
  const unsigned char c = static_cast<unsigned char>(text[at]);
  if (c == '\t') return "a tab";
  if (c < 0x20 || c >= 0x7F) {
    char hex[8];
    std::snprintf(hex, sizeof hex, "0x%02X", c);
    return std::string("the byte ") + hex;
  }
  return "\"" + std::string(1, text[at]) + "\"";
}

}  // namespace

std::string ListingProblem::describe() const {
  return "line " + std::to_string(textLine) + ", column " + std::to_string(column) + ": " + message;
}

bool tokeniseContent(std::string_view text, RomNumbers& numbers, std::vector<uint8_t>& out,
                     ListingProblem& problem, std::size_t firstColumn) {
  out.clear();
  const auto fail = [&](std::size_t at, std::string message) {
    problem.column = firstColumn + at;
    problem.message = std::move(message);
    return false;
  };
  struct NumberStart {
    std::size_t byte;
    std::size_t column;
  };
  std::vector<NumberStart> numberStarts;
  bool suppressSpace = true;  // LIST's "no space before the next token" after a space
  bool statementStart = true;
  bool inString = false, inRem = false, inName = false;
  std::size_t stringOpened = 0;
  std::size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    if (c == '\\' && i + 1 < text.size() && text[i + 1] == '{') {
      std::vector<uint8_t> bytes;
      std::size_t length = 0;
      std::string error;
      if (!readRawEscape(text, i, bytes, length, error)) return fail(i, error);
      if (statementStart && !inString && !inRem && bytes.front() == kRem) inRem = true;
      out.insert(out.end(), bytes.begin(), bytes.end());
      statementStart = false;
      suppressSpace = false;
      inName = false;
      i += length;
      continue;
    }
    if (inRem || inString) {
      if (inString && c == '"') {
        if (i + 1 < text.size() && text[i + 1] == '"') {
          out.push_back(kQuoteToken);
          i += 2;
        } else {
          out.push_back(kQuote);
          inString = false;
          ++i;
        }
        suppressSpace = false;
        continue;
      }
      const auto character = readCharacter(text, i);
      if (!character) return fail(i, shown(text, i) + " is not a ZX81 character (see the escapes)");
      out.push_back(character->first);
      if (character->first != 0) suppressSpace = false;
      i += character->second;
      continue;
    }
    if (c == '"') {
      out.push_back(kQuote);
      inString = true;
      stringOpened = i;
      statementStart = false;
      suppressSpace = false;
      inName = false;
      ++i;
      continue;
    }
    // A space that LIST prints before a token is part of the token.
    std::size_t at = i;
    if (c == ' ' && !suppressSpace && i + 1 < text.size()) {
      if (const auto next = matchToken(text, i + 1, statementStart); next && tokenHasLeadingSpace(next->code)) {
        at = i + 1;
      }
    }
    if (c != ' ' || at != i) {
      if (const auto token = matchToken(text, at, statementStart)) {
        out.push_back(token->code);
        i = at + token->length;
        suppressSpace = tokenHasTrailingSpace(token->code);
        if (suppressSpace && i < text.size() && text[i] == ' ') ++i;
        inName = false;
        inRem = statementStart && token->code == kRem;
        statementStart = token->code == kThen;
        continue;
      }
    }
    if (statementStart && c != ' ') {
      std::size_t end = i;
      while (end < text.size() && isAlnum(text[end])) ++end;
      const std::string word(text.substr(i, std::max<std::size_t>(end - i, 1)));
      return fail(i, "\"" + word + "\" is not a ZX81 keyword, and a statement begins with one");
    }
    const auto character = readCharacter(text, i);
    if (!character) return fail(i, shown(text, i) + " is not a ZX81 character (see the escapes)");
    const uint8_t code = character->first;
    const bool letter = code >= 0x26 && code <= 0x3F;
    const bool digit = code >= 0x1C && code <= 0x25;
    if ((digit || code == 0x1B) && !inName) numberStarts.push_back({out.size(), firstColumn + i});
    if (letter) inName = true;
    else if (!digit) inName = false;
    out.push_back(code);
    if (code != 0) suppressSpace = false;
    i += character->second;
  }
  if (inString) return fail(stringOpened, "this string has no closing quote");
  if (statementStart && !out.empty() && out.back() == kThen) {
    return fail(text.size(), "THEN needs a statement after it");
  }

  // The numbers' hidden forms, left to right as the ROM's syntax check inserts them: just
  // before the first code after the number that is not a space.
  std::size_t inserted = 0, readUpTo = 0;
  for (const NumberStart& start : numberStarts) {
    const std::size_t from = start.byte + inserted;
    if (from < readUpTo) continue;  // read as part of the number before ("1 2" is 12)
    const auto form = numbers.convert(out.data() + from, out.size() - from);
    if (!form) return fail(start.column - firstColumn, "the ROM refuses this number (too big)");
    const std::size_t place = from + form->consumed;
    readUpTo = place;
    if (place < out.size() && out[place] == kNumberMark) continue;  // given as an escape
    std::vector<uint8_t> hidden{kNumberMark};
    hidden.insert(hidden.end(), form->bytes.begin(), form->bytes.end());
    out.insert(out.begin() + static_cast<std::ptrdiff_t>(place), hidden.begin(), hidden.end());
    inserted += hidden.size();
    readUpTo += hidden.size();
  }
  out.push_back(kNewline);
  return true;
}

Listing tokeniseListing(std::string_view text, RomNumbers& numbers) {
  Listing listing;
  std::map<uint16_t, std::vector<uint8_t>> lines;
  std::size_t lineStart = 0, textLine = 0;
  if (text.substr(0, 3) == "\xEF\xBB\xBF") lineStart = 3;  // a UTF-8 byte order mark
  while (lineStart <= text.size()) {
    std::size_t lineEnd = text.find('\n', lineStart);
    if (lineEnd == std::string_view::npos) lineEnd = text.size();
    ++textLine;
    std::string_view line = text.substr(lineStart, lineEnd - lineStart);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    const std::size_t next = lineEnd + 1;
    std::size_t i = 0;
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    ListingProblem problem;
    problem.textLine = textLine;
    const auto refuse = [&](std::size_t column, std::string message) {
      problem.column = column;
      problem.message = std::move(message);
      listing.problem = problem;
    };
    if (i == line.size()) {
      lineStart = next;
      continue;
    }
    if (line.compare(i, 2, "\\{") == 0) {
      std::vector<uint8_t> bytes;
      std::size_t length = 0;
      std::string error;
      if (!readRawEscape(line, i, bytes, length, error)) {
        refuse(i + 1, error);
        return listing;
      }
      listing.tail.insert(listing.tail.end(), bytes.begin(), bytes.end());
      lineStart = next;
      continue;
    }
    if (!isDigit(line[i])) {
      refuse(i + 1, "a line of the program begins with its line number");
      return listing;
    }
    uint32_t number = 0;
    const std::size_t numberAt = i;
    while (i < line.size() && isDigit(line[i])) {
      number = std::min<uint32_t>(number * 10 + static_cast<uint32_t>(line[i] - '0'), 100000);
      ++i;
    }
    if (number > 9999) {
      refuse(numberAt + 1, "line number " + std::string(line.substr(numberAt, i - numberAt)) +
                               " is over 9999");
      return listing;
    }
    if (i < line.size() && line[i] == ' ') ++i;
    std::vector<uint8_t> content;
    if (i == line.size()) {
      lines.erase(static_cast<uint16_t>(number));  // a number alone deletes its line
    } else if (!tokeniseContent(line.substr(i), numbers, content, problem, i + 1)) {
      listing.problem = problem;
      return listing;
    } else {
      lines[static_cast<uint16_t>(number)] = std::move(content);
    }
    lineStart = next;
  }
  for (auto& [number, content] : lines) listing.lines.push_back({number, std::move(content)});
  return listing;
}

std::vector<uint8_t> Listing::programArea() const {
  std::vector<uint8_t> area;
  for (const BasicLine& line : lines) {
    area.push_back(static_cast<uint8_t>(line.number >> 8));
    area.push_back(static_cast<uint8_t>(line.number & 0xFF));
    area.push_back(static_cast<uint8_t>(line.content.size() & 0xFF));
    area.push_back(static_cast<uint8_t>(line.content.size() >> 8));
    area.insert(area.end(), line.content.begin(), line.content.end());
  }
  area.insert(area.end(), tail.begin(), tail.end());
  return area;
}

bool isNumberedListing(std::string_view text) {
  bool any = false;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::size_t i = start;
    while (i < end && (text[i] == ' ' || text[i] == '\t' || text[i] == '\r')) ++i;
    if (i < end) {
      if (!isDigit(text[i])) return false;
      any = true;
    }
    start = end + 1;
  }
  return any;
}

}  // namespace zx81::basic
