#include "machine/basic/BasicLister.h"

#include <algorithm>
#include <cstdio>
#include <set>

#include "machine/basic/BasicTokeniser.h"
#include "machine/basic/BasicTokens.h"

namespace zx81::basic {

namespace {

// Text with runs of raw codes gathered into one \{..}.
class LineText {
 public:
  void text(const std::string& t) {
    flush();
    out_ += t;
  }
  void raw(const std::string& item) { raw_.push_back(item); }
  std::string finish() {
    flush();
    return out_;
  }
  bool endsWithSpace() const { return raw_.empty() && !out_.empty() && out_.back() == ' '; }
  void dropLast() { out_.pop_back(); }

 private:
  void flush() {
    if (raw_.empty()) return;
    out_ += "\\{";
    for (std::size_t i = 0; i < raw_.size(); ++i) out_ += (i ? " " : "") + raw_[i];
    out_ += "}";
    raw_.clear();
  }
  std::string out_;
  std::vector<std::string> raw_;
};

bool isCharacter(uint8_t code) { return (code & 0x40) == 0; }

std::string rawItem(uint8_t code) {
  const std::string_view spelling = tokenSpelling(code);
  return spelling.empty() ? hexByte(code) : std::string(spelling);
}

// The content (NEWLINE excluded) as text, with the numbers' forms at `explicitMarks`
// written out.
std::string contentText(const std::vector<uint8_t>& content, const std::set<std::size_t>& explicitMarks) {
  LineText line;
  bool suppressSpace = true;  // after the line number, as LIST leaves it
  bool inString = false;
  bool trailingSpaceLast = false;
  const std::size_t end = content.size() - 1;
  const bool rem = end > 0 && content[0] == kRem;
  // A REM that holds mostly codes other than characters is machine code: all in hex.
  std::size_t others = 0;
  for (std::size_t i = 1; rem && i < end; ++i) others += isCharacter(content[i]) ? 0 : 1;
  const bool machineCode = rem && others * 2 > end;
  for (std::size_t i = 0; i < end; ++i) {
    const uint8_t code = content[i];
    trailingSpaceLast = false;
    if (machineCode && i > 0) {
      line.raw(hexByte(code));
      continue;
    }
    if ((rem && i > 0) || inString) {
      if (inString && code == kQuote) {
        line.text("\"");
        inString = false;
      } else if (inString && code == kQuoteToken) {
        line.text("\"\"");
      } else if (isCharacter(code)) {
        line.text(characterText(code));
      } else {
        line.raw(rawItem(code));
      }
      if (code != 0) suppressSpace = false;
      continue;
    }
    if (code == kQuote) {
      line.text("\"");
      inString = true;
      suppressSpace = false;
    } else if (code == kNumberMark && i + 5 < end) {
      if (explicitMarks.count(i)) {
        for (std::size_t k = 0; k < 6; ++k) line.raw(hexByte(content[i + k]));
        suppressSpace = false;
      }
      i += 5;
    } else if (isToken(code) && code != kQuoteToken) {
      std::string spelled;
      if (tokenHasLeadingSpace(code) && !suppressSpace) spelled += ' ';
      spelled += tokenSpelling(code);
      suppressSpace = tokenHasTrailingSpace(code);
      if (suppressSpace) spelled += ' ';
      line.text(spelled);
      trailingSpaceLast = suppressSpace;
    } else if (isCharacter(code)) {
      line.text(characterText(code));
      if (code != 0) suppressSpace = false;
    } else {
      line.raw(rawItem(code));
      suppressSpace = false;
    }
  }
  // LIST's space after a last keyword (RUN, CLS) is left off the end of the line.
  if (trailingSpaceLast && line.endsWithSpace()) line.dropLast();
  return line.finish();
}

std::string rawContentText(const std::vector<uint8_t>& content) {
  LineText line;
  for (std::size_t i = 0; i + 1 < content.size(); ++i) line.raw(hexByte(content[i]));
  return line.finish();
}

bool comesBack(const std::string& text, const std::vector<uint8_t>& content, RomNumbers& numbers,
               std::vector<uint8_t>& tokenised) {
  ListingProblem problem;
  return tokeniseContent(text, numbers, tokenised, problem) && tokenised == content;
}

// The text of a line's content that tokenises back to it, or false when none does.
bool lineText(const std::vector<uint8_t>& content, RomNumbers& numbers, std::string& text) {
  if (content.size() < 2) return false;  // a number alone would delete the line
  std::set<std::size_t> marks;
  std::vector<uint8_t> tokenised;
  text = contentText(content, marks);
  if (comesBack(text, content, numbers, tokenised)) return true;
  // Numbers whose hidden form is not what the ROM makes of their digits keep theirs.
  if (tokenised.size() == content.size()) {
    for (std::size_t i = 0; i + 5 < content.size(); ++i) {
      if (content[i] == kNumberMark && tokenised[i] == kNumberMark &&
          !std::equal(content.begin() + i, content.begin() + i + 6, tokenised.begin() + i)) {
        marks.insert(i);
      }
    }
    if (!marks.empty()) {
      text = contentText(content, marks);
      if (comesBack(text, content, numbers, tokenised)) return true;
    }
  }
  text = rawContentText(content);
  return !text.empty() && comesBack(text, content, numbers, tokenised);
}

std::string numberColumns(uint16_t number) {
  char text[8];
  std::snprintf(text, sizeof text, "%4u", number);
  return text;
}

}  // namespace

std::string listProgramArea(const std::vector<uint8_t>& area, RomNumbers& numbers) {
  std::string out;
  std::size_t at = 0;
  int previous = -1;
  while (at + 4 <= area.size()) {
    const uint16_t number = static_cast<uint16_t>(area[at] << 8 | area[at + 1]);
    const std::size_t length = area[at + 2] | area[at + 3] << 8;
    if (number > 9999 || number <= previous || length == 0 || at + 4 + length > area.size() ||
        area[at + 3 + length] != kNewline) {
      break;
    }
    const std::vector<uint8_t> content(area.begin() + static_cast<std::ptrdiff_t>(at + 4),
                                       area.begin() + static_cast<std::ptrdiff_t>(at + 4 + length));
    std::string text;
    if (!lineText(content, numbers, text)) break;
    out += numberColumns(number) + " " + text + "\n";
    previous = number;
    at += 4 + length;
  }
  for (std::size_t row = at; row < area.size(); row += 16) {
    LineText line;
    for (std::size_t i = row; i < area.size() && i < row + 16; ++i) line.raw(hexByte(area[i]));
    out += line.finish() + "\n";
  }
  return out;
}

std::string listVariables(const std::vector<uint8_t>& vars) {
  std::string out;
  std::size_t at = 0;
  const auto letter = [](uint8_t code) { return plainCharacter(static_cast<uint8_t>((code & 0x1F) + 0x20)); };
  const auto number = [&vars](std::size_t from) {
    if (from + 5 > vars.size()) return std::string("?");
    char text[32];
    std::snprintf(text, sizeof text, "%.10g", numberValue(vars.data() + from));
    return std::string(text);
  };
  const auto word = [&vars](std::size_t from) {
    return from + 2 <= vars.size() ? static_cast<std::size_t>(vars[from] | vars[from + 1] << 8) : 0;
  };
  while (at < vars.size() && vars[at] != 0x80) {
    const uint8_t first = vars[at];
    const char name = letter(first);
    switch (first >> 5) {
      case 3:  // a number, one letter
        out += std::string(1, name) + " = " + number(at + 1) + "\n";
        at += 6;
        break;
      case 5: {  // a number with a longer name, its last character marked
        std::string full(1, name);
        std::size_t i = at + 1;
        while (i < vars.size() && !(vars[i] & 0x80)) full += plainCharacter(vars[i++]);
        if (i < vars.size()) full += plainCharacter(vars[i] & 0x3F);
        out += full + " = " + number(i + 1) + "\n";
        at = i + 6;
        break;
      }
      case 7:  // a FOR loop's control variable: value, limit, step, line
        out += std::string(1, name) + " = " + number(at + 1) + " (FOR, to " + number(at + 6) +
               " step " + number(at + 11) + ", looping to line " +
               std::to_string(at + 17 < vars.size() ? word(at + 16) : 0) + ")\n";
        at += 18;
        break;
      case 2: {  // a string
        const std::size_t length = word(at + 1);
        std::string text;
        for (std::size_t i = at + 3; i < at + 3 + length && i < vars.size(); ++i) {
          text += vars[i] == kQuote ? "\"\"" : characterText(vars[i]);
        }
        out += std::string(1, name) + "$ = \"" + text + "\"\n";
        at += 3 + length;
        break;
      }
      case 4:
      case 6: {  // an array of numbers or of characters
        const std::size_t length = word(at + 1);
        const std::size_t dimensions = at + 3 < vars.size() ? vars[at + 3] : 0;
        std::string shape;
        for (std::size_t d = 0; d < dimensions; ++d) shape += (d ? "," : "") + std::to_string(word(at + 4 + 2 * d));
        out += std::string(1, name) + ((first >> 5) == 6 ? "$" : "") + "(" + shape + ") (" +
               std::to_string(length) + " bytes)\n";
        at += 3 + length;
        break;
      }
      default:
        out += "(a byte " + hexByte(first) + " that begins no variable: the rest is not read)\n";
        return out;
    }
  }
  return out;
}

}  // namespace zx81::basic
