#include "shell/KeyScript.h"

#include <cctype>
#include <charconv>
#include <cmath>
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

// "wait N": N emulated seconds, a non-negative decimal number.
bool parseWait(std::string_view argument, uint32_t& lines) {
  argument = trim(argument);
  if (argument.empty()) return false;
  double seconds = 0;
  const auto [end, error] =
      std::from_chars(argument.data(), argument.data() + argument.size(), seconds);
  if (error != std::errc{} || end != argument.data() + argument.size()) return false;
  // An hour of emulated time is far more than any script needs and keeps lines in range.
  if (!(seconds >= 0) || seconds > 3600) return false;
  lines = static_cast<uint32_t>(std::lround(seconds * kScanLinesPerSecond));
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
    std::vector<uint8_t> keys = keysForCharacter(c);
    if (keys.empty()) {
      return fail(std::string("the character '") + c + "' at position " + std::to_string(i + 1) +
                  " has no key of its own; name the keys, as in {shift+b} for *");
    }
    result.strokes.push_back({std::move(keys), 0});
  }
  return result;
}

KeyScript::KeyScript(const std::vector<KeyStroke>& strokes, KeyScriptTiming timing) {
  uint64_t gap = timing.startLines;  // before the next press
  uint64_t waited = 0;               // of {wait N} since the last key
  uint64_t onTheLine = 0;            // keys since the last Enter
  for (const KeyStroke& stroke : strokes) {
    if (stroke.keys.empty()) {
      waited += stroke.waitLines;
      continue;
    }
    events_.push_back({gap + waited, true, stroke.keys});
    events_.push_back({timing.holdLines, false, stroke.keys});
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
  if (waited > 0) events_.push_back({waited, false, {}});
}

void KeyScript::apply(const Event& event, KeyStateTable& keys) {
  for (uint8_t code : event.keys) keys[code & 0x7F] = event.press ? 0x80 : 0;
  lastApplied_ = now_;
  ++next_;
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

bool KeyScript::skipToNextEvent(KeyStateTable& keys) {
  if (next_ >= events_.size()) return false;
  apply(events_[next_], keys);
  return true;
}

}  // namespace zx81
