#pragma once

// --type: keys pressed one after another in emulated time, so a script gives the same
// result on any host, however fast.
//
//   plain characters  the PC key that the keyboard matrix turns into that ZX81 character:
//                     letters (either case), digits, space, . ; : , - = + " ' ( )
//   \n                Enter (a backslash and an n; a real newline works too)
//   {name}            any key by name, {shift+a} several keys at once
//   {wait N}          N emulated seconds (a decimal number) before the next key

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "host/Host.h"

namespace zx81 {

inline constexpr uint32_t kScanLinesPerSecond = 15625;

// One element of a script: keys pressed together, or (no keys) a pause.
struct KeyStroke {
  std::vector<uint8_t> keys;
  uint32_t waitLines = 0;
  friend bool operator==(const KeyStroke&, const KeyStroke&) = default;
};

struct KeyScriptParse {
  std::vector<KeyStroke> strokes;
  std::string error;  // empty when the text was understood
};

KeyScriptParse parseKeyScript(std::string_view text);

// The keys a plain character of a script presses; empty when it has none.
std::vector<uint8_t> keysForCharacter(char c);
// The scan code of a key name ("enter", "f1", "kp-plus", "a", ...); 0 when unknown.
uint8_t scanCodeForKeyName(std::string_view name);

// Measured with the ZX81 ROM (see README), in emulated time at 50 frames a second. A
// NEWLINE straight after RUN typed over a loaded program is lost unless it goes down at
// least ten frames after the R; six frames held and eight released give that a margin.
// Keys pressed before the ROM shows its first cursor (about 2.9 s after the reset) or
// while it is busy after NEWLINE are lost.
struct KeyScriptTiming {
  uint32_t startLines = kScanLinesPerSecond * 7 / 2;  // from start-up to the first press
  uint32_t holdLines = 6 * 310;                       // six frames of 310 lines
  uint32_t releaseLines = 8 * 310;
  // Added to the release for every key typed since the last Enter: the ROM redraws the
  // line it edits after each key, which takes it 0.1 s and 1.8 ms more per character.
  uint32_t perKeyOnTheLineLines = 39;  // 2.5 ms
  // Added after Enter: the ROM checks the line, stores it and lists the program again
  // before it looks at the keyboard; a screen full of long lines kept it busy for 2.4 s
  // after the NEWLINE went down.
  uint32_t afterEnterLines = kScanLinesPerSecond * 5 / 2;
};

// The strokes as timed key events, applied to a KeyStateTable as emulated time passes.
class KeyScript : public InputScript {
 public:
  struct Event {
    uint64_t delayLines;  // after the previous event was applied
    bool press;
    std::vector<uint8_t> keys;
  };

  explicit KeyScript(const std::vector<KeyStroke>& strokes, KeyScriptTiming timing = {});

  // lines of emulated time have passed: applies every event that is due.
  void advance(uint32_t lines, KeyStateTable& keys);
  bool skipToNextEvent(KeyStateTable& keys) override;

  bool finished() const { return next_ >= events_.size(); }
  const std::vector<Event>& events() const { return events_; }

 private:
  void apply(const Event& event, KeyStateTable& keys);

  std::vector<Event> events_;
  std::size_t next_ = 0;
  uint64_t now_ = 0;
  uint64_t lastApplied_ = 0;
};

}  // namespace zx81
