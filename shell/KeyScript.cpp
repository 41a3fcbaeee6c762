#include "shell/KeyScript.h"

#include <cctype>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <utility>

#include "host/ScanCodes.h"

namespace zx81 {

namespace {

std::string lowerCase(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

std::string_view trim(std::string_view text) {
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
  return text;
}

struct NamedKey {
  const char* name;
  uint8_t code;
};

constexpr NamedKey kNamedKeys[] = {
    {"enter", scan::Enter},          {"newline", scan::Enter},
    {"shift", scan::LeftShift},      {"lshift", scan::LeftShift},
    {"rshift", scan::RightShift},    {"backspace", scan::Backspace},
    {"rubout", scan::Backspace},     {"left", scan::Keypad4},
    {"right", scan::Keypad6},        {"up", scan::Keypad8},
    {"down", scan::Keypad2},         {"escape", scan::Escape},
    {"esc", scan::Escape},           {"space", scan::Space},
    {"ctrl", scan::Ctrl},            {"alt", scan::Alt},
    {"home", scan::Keypad7},         {"end", scan::Keypad1},
    {"pgup", scan::Keypad9},         {"pgdn", scan::Keypad3},
    {"tab", scan::Tab},              {"kp-plus", scan::KeypadPlus},
    {"kp-minus", scan::KeypadMinus}, {"fullstop", scan::FullStop},
    {"f1", scan::F1},                {"f2", scan::F2},
    {"f3", scan::F3},                {"f4", scan::F4},
    {"f5", scan::F5},                {"f6", scan::F6},
    {"f7", scan::F7},                {"f8", scan::F8},
    {"f9", scan::F9},                {"f10", scan::F10},
    {"f11", scan::F11},              {"f12", scan::F12},
    {"pause", scan::Pause},
};

uint8_t letterCode(char lower) {
  constexpr uint8_t kLetters[26] = {scan::A, scan::B, scan::C, scan::D, scan::E, scan::F,
                                    scan::G, scan::H, scan::I, scan::J, scan::K, scan::L,
                                    scan::M, scan::N, scan::O, scan::P, scan::Q, scan::R,
                                    scan::S, scan::T, scan::U, scan::V, scan::W, scan::X,
                                    scan::Y, scan::Z};
  return kLetters[lower - 'a'];
}

uint8_t digitCode(char digit) {
  return digit == '0' ? scan::Digit0 : static_cast<uint8_t>(scan::Digit1 + (digit - '1'));
}

// A decimal number as from_chars reads one (digits, a point, an exponent; no sign but
// minus, no hex, no spaces), written out so that a C++ library without from_chars for
// double (the web build's) reads it the same.
bool parseDecimal(std::string_view text, double& value) {
  size_t i = 0;
  const auto digits = [&] {
    const size_t from = i;
    while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) ++i;
    return i - from;
  };
  if (i < text.size() && text[i] == '-') ++i;
  size_t mantissa = digits();
  if (i < text.size() && text[i] == '.') {
    ++i;
    mantissa += digits();
  }
  if (mantissa == 0) return false;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    if (digits() == 0) return false;
  }
  if (i != text.size()) return false;
  // The program never sets a locale, so strtod's decimal point is '.'.
  value = std::strtod(std::string(text).c_str(), nullptr);
  return true;
}

// "wait N": N emulated seconds, a non-negative decimal number.
bool parseWait(std::string_view argument, uint32_t& lines) {
  argument = trim(argument);
  if (argument.empty()) return false;
  double seconds = 0;
  if (!parseDecimal(argument, seconds)) return false;
  // An hour of emulated time is far more than any script needs and keeps lines in range.
  if (!(seconds >= 0) || seconds > 3600) return false;
  lines = static_cast<uint32_t>(std::lround(seconds * kExactScanLinesPerSecond));
  return true;
}

}  // namespace

std::vector<uint8_t> keysForCharacter(char c) {
  const unsigned char u = static_cast<unsigned char>(c);
  if (std::isalpha(u)) return {letterCode(static_cast<char>(std::tolower(u)))};
  if (std::isdigit(u)) return {digitCode(c)};
  switch (c) {
    case ' ': return {scan::Space};
    case '.': return {scan::FullStop};
    case ';': return {scan::Semicolon};
    case ':': return {scan::LeftShift, scan::Semicolon};
    case ',': return {scan::Comma};
    case '-': return {scan::Minus};
    case '=': return {scan::Equals};
    case '+': return {scan::LeftShift, scan::Equals};
    case '"':
    case '\'': return {scan::Apostrophe};  // the ZX81 quote sits on the apostrophe key
    case '(': return {scan::LeftBracket};
    case ')': return {scan::RightBracket};
    case '\n': return {scan::Enter};
    default: return {};
  }
}

std::size_t utf8Length(std::string_view text, std::size_t at) {
  const unsigned char lead = static_cast<unsigned char>(text[at]);
  const std::size_t length = lead >= 0xF0 && lead < 0xF8   ? 4
                             : lead >= 0xE0 && lead < 0xF0 ? 3
                             : lead >= 0xC2 && lead < 0xE0 ? 2
                                                           : 1;
  if (at + length > text.size()) return 1;
  for (std::size_t i = 1; i < length; ++i) {
    if ((static_cast<unsigned char>(text[at + i]) & 0xC0) != 0x80) return 1;
  }
  return length;
}

std::vector<uint8_t> keysForCharacterAt(std::string_view text, std::size_t at, std::size_t& length) {
  length = utf8Length(text, at);
  if (length == 1) return keysForCharacter(text[at]);
  if (text.substr(at, length) == "\xC2\xA3") return {scan::LeftShift, scan::Space};  // £
  return {};
}

std::vector<KeyStroke> pastedStrokes(std::string_view text, std::string& skipped) {
  std::vector<KeyStroke> strokes;
  skipped.clear();
  for (std::size_t i = 0, length = 1; i < text.size(); i += length) {
    std::vector<uint8_t> keys = keysForCharacterAt(text, i, length);
    if (text[i] == '\r') continue;
    if (keys.empty()) {
      skipped += text.substr(i, length);
    } else {
      strokes.push_back({std::move(keys), 0});
    }
  }
  return strokes;
}

uint8_t scanCodeForKeyName(std::string_view name) {
  const std::string lower = lowerCase(name);
  if (lower.size() == 1) {
    const char c = lower[0];
    if (c >= 'a' && c <= 'z') return letterCode(c);
    if (c >= '0' && c <= '9') return digitCode(c);
  }
  for (const NamedKey& key : kNamedKeys) {
    if (lower == key.name) return key.code;
  }
  return 0;
}

KeyScriptParse parseKeyScript(std::string_view text) {
  KeyScriptParse result;
  auto fail = [&](std::string message) {
    result.strokes.clear();
    result.error = std::move(message);
    return result;
  };
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\\') {
      if (i + 1 < text.size() && text[i + 1] == 'n') {
        result.strokes.push_back({{scan::Enter}, 0});
        ++i;
        continue;
      }
      return fail("a backslash must be followed by n (Enter), at position " +
                  std::to_string(i + 1));
    }
    if (c == '{') {
      const std::size_t close = text.find('}', i + 1);
      if (close == std::string_view::npos) {
        return fail("a { without its closing }, at position " + std::to_string(i + 1));
      }
      const std::string_view inside = trim(text.substr(i + 1, close - i - 1));
      const std::string lower = lowerCase(inside);
      if (lower.rfind("wait", 0) == 0 &&
          (lower.size() == 4 || std::isspace(static_cast<unsigned char>(lower[4])))) {
        uint32_t lines = 0;
        if (!parseWait(inside.substr(4), lines)) {
          return fail("{" + std::string(inside) +
                      "}: wait needs a number of seconds from 0 to 3600, as in {wait 1.5}");
        }
        result.strokes.push_back({{}, lines});
      } else {
        KeyStroke stroke;
        std::string_view rest = inside;
        for (;;) {
          const std::size_t plus = rest.find('+');
          const std::string_view name = trim(rest.substr(0, plus));
          // Right Ctrl holds Ctrl as well, as the window's key does.
          if (lowerCase(name) == "rctrl") stroke.keys.push_back(scan::RightCtrl);
          const uint8_t code = lowerCase(name) == "rctrl" ? scan::Ctrl : scanCodeForKeyName(name);
          if (code == 0) {
            return fail("{" + std::string(inside) + "}: unknown key name \"" +
                        std::string(name) + "\"");
          }
          stroke.keys.push_back(code);
          if (plus == std::string_view::npos) break;
          rest = rest.substr(plus + 1);
        }
        result.strokes.push_back(std::move(stroke));
      }
      i = close;
      continue;
    }
    std::size_t length = 1;
    std::vector<uint8_t> keys = keysForCharacterAt(text, i, length);
    if (keys.empty()) {
      return fail("the character '" + std::string(text.substr(i, length)) + "' at position " +
                  std::to_string(i + 1) + " has no key of its own; name the keys, as in {shift+b} for *");
    }
    result.strokes.push_back({std::move(keys), 0});
    i += length - 1;
  }
  return result;
}

namespace {

bool isModifier(uint8_t code) {
  return code == scan::LeftShift || code == scan::RightShift || code == scan::Ctrl ||
         code == scan::RightCtrl || code == scan::Alt;
}

// The ROM's LOAD has not read the tape for this long: it has ended.
constexpr uint64_t kLoadQuietLines = kScanLinesPerSecond;

}  // namespace

KeyScript::KeyScript(const std::vector<KeyStroke>& strokes, KeyScriptTiming timing)
    : timing_(timing) {
  uint64_t gap = timing.startLines;  // before the next press
  uint64_t waited = 0;               // of {wait N} since the last key
  uint64_t onTheLine = 0;            // keys since the last Enter
  for (const KeyStroke& stroke : strokes) {
    if (stroke.keys.empty()) {
      waited += stroke.waitLines;
      continue;
    }
    std::vector<uint8_t> modifiers;
    std::vector<uint8_t> main;
    for (uint8_t code : stroke.keys) (isModifier(code) ? modifiers : main).push_back(code);
    if (main.empty()) std::swap(main, modifiers);  // {shift} alone is the key itself
    if (!modifiers.empty()) {
      events_.push_back({gap + waited, true, modifiers, Step::ModifiersDown, waited});
      events_.push_back({0, true, main, Step::Press});
    } else {
      events_.push_back({gap + waited, true, main, Step::Press, waited});
    }
    events_.push_back({timing.holdLines, false, main, Step::Release});
    if (!modifiers.empty()) events_.push_back({0, false, modifiers, Step::ModifiersUp});
    ++onTheLine;
    gap = timing.releaseLines + onTheLine * timing.perKeyOnTheLineLines;
    for (uint8_t code : stroke.keys) {
      if (code == scan::Enter) {
        gap = timing.releaseLines + timing.afterEnterLines;
        onTheLine = 0;
      }
    }
    waited = 0;
  }
  // A closing wait keeps the script alive until it has passed: an event without keys.
  if (waited > 0) events_.push_back({waited, false, {}, Step::Wait, waited});
}

void KeyScript::apply(const Event& event, KeyStateTable& keys) {
  for (uint8_t code : event.keys) keys[code & 0x7F] = event.press ? 0x80 : 0;
  lastApplied_ = now_;
  ++next_;
  if (machine_ == nullptr) return;
  const KeyboardReads& reads = machine_->keyboardReads;
  if (event.step == Step::ModifiersDown || (event.step == Step::Press && rows_ == 0)) {
    // The rows of the whole stroke: the modifiers and the keys after them.
    std::vector<uint8_t> all = event.keys;
    if (event.step == Step::ModifiersDown && next_ < events_.size()) {
      all.insert(all.end(), events_[next_].keys.begin(), events_[next_].keys.end());
    }
    rows_ = machine_->halfRowsPressedBy(all);
  }
  if (event.step == Step::Press) {
    atPress_ = reads;
    pressedWhileListening_ = reads.romListening();
  } else if (event.step == Step::Release) {
    atRelease_ = reads;
    releasedAt_ = now_;
    releasedRows_ = rows_;
    rows_ = 0;
  }
}

bool KeyScript::due(const Event& event, const Zx81Machine& machine) const {
  const uint64_t elapsed = now_ - lastApplied_;
  if (elapsed < event.waitLines) return false;
  const KeyboardReads& reads = machine.keyboardReads;
  // A machine that has never read its keyboard (no ROM) gives nothing to go by.
  if (reads.readsOfRows(0xFF) == 0) return elapsed >= event.delayLines;
  switch (event.step) {
    case Step::ModifiersUp:
    case Step::Wait:
      return elapsed >= event.delayLines;
    case Step::Press:
      if (next_ > 0 && events_[next_ - 1].step == Step::ModifiersDown) return true;
      [[fallthrough]];
    case Step::ModifiersDown: {
      // The last stroke's keys must have been read up: the ROM's debounce forgets a key
      // only after four scans without it, and takes no other before.
      if (releasedRows_ != 0 && now_ - releasedAt_ < timing_.maxReleaseLines &&
          !keysReadUp(reads, atRelease_, releasedRows_)) {
        return false;
      }
      std::vector<uint8_t> stroke = event.keys;
      if (event.step == Step::ModifiersDown) {
        stroke.insert(stroke.end(), events_[next_ + 1].keys.begin(),
                      events_[next_ + 1].keys.end());
      }
      const bool zx81Keys = machine.halfRowsPressedBy(stroke) != 0;
      // ZX81 keys typed after a LOAD from the tape wait until it has ended, however long the
      // tape plays: the ROM takes none while it loads.
      if (zx81Keys && loadReadAt_ != kNever && now_ - loadReadAt_ < kLoadQuietLines) return false;
      if (reads.romListening()) return true;
      if (elapsed < event.delayLines) return false;
      // Keys that are not the ZX81's (hot keys) go by the fixed timing alone; a ZX81 key
      // waits for a ROM that is busy with the last one, unless a program reads the keys
      // itself (INKEY$, BREAK, its own IN).
      if (!zx81Keys || !reads.romBusy()) return true;
      const uint64_t busyFor =
          loadReadAt_ == kNever ? elapsed : std::min(elapsed, now_ - loadReadAt_);
      return reads.otherReads > atRelease_.otherReads || busyFor >= timing_.busyLimitLines;
    }
    case Step::Release: {
      const uint64_t held = elapsed;
      if (rows_ == 0 || held >= timing_.maxHoldLines) return held >= event.delayLines;
      // The ROM's editor lets go of a key once it has taken it; anyone else gets the hold
      // and at least two reads.
      if (romEditorReads(reads, atPress_, pressedWhileListening_, held)) {
        return keysReadDown(reads, atPress_, rows_, true, 1, held);
      }
      return held >= event.delayLines && keysReadDown(reads, atPress_, rows_, false, 2, held);
    }
  }
  return false;
}

void KeyScript::advance(uint32_t lines, KeyStateTable& keys) {
  now_ += lines;
  // Each event counts from the moment the previous one was applied, so the script never
  // runs ahead of the machine however coarse the calls.
  // At most one event per call: the ROM must see every state at least once.
  if (next_ < events_.size() && now_ - lastApplied_ >= events_[next_].delayLines) {
    apply(events_[next_], keys);
  }
}

void KeyScript::advance(uint32_t lines, KeyStateTable& keys, const Zx81Machine& machine) {
  if (machine_ == nullptr) {
    // Whatever was held before the script began must be read up first, as if the script
    // had released it now: the ROM's debounce may still remember a key.
    atRelease_ = machine.keyboardReads;
    releasedAt_ = now_;
    releasedRows_ = 0xFF;
    loadReadsSeen_ = machine.keyboardReads.loadReads;
  }
  machine_ = &machine;
  now_ += lines;
  if (machine.keyboardReads.loadReads != loadReadsSeen_) {
    loadReadsSeen_ = machine.keyboardReads.loadReads;
    loadReadAt_ = now_;
  }
  if (next_ < events_.size() && due(events_[next_], machine)) apply(events_[next_], keys);
}

bool KeyScript::skipToNextEvent(KeyStateTable& keys) {
  if (next_ >= events_.size()) return false;
  apply(events_[next_], keys);
  return true;
}

}  // namespace zx81
