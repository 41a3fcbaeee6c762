#pragma once

// --type: keys pressed one after another in emulated time, so a script gives the same
// result on any host, however fast.
//
//   plain characters  the PC key that the keyboard matrix turns into that ZX81 character:
//                     letters (either case), digits, space, . ; : , - = + " ' ( )
//   \n                Enter (a backslash and an n; a real newline works too)
//   {name}            any key by name, {shift+a} several keys at once
//   {wait N}          N emulated seconds (a decimal number) before the next key
//
// Each key is held until the ZX81 has read it down and released until it has read it up,
// so that none is lost while the ROM is busy (see KeyboardReads.h): a key the ROM's editor
// waits for until the editor has taken it, any other for the hold (six frames) and at least
// two reads of its half-row. Keys after a LOAD from the tape wait until it has ended.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "host/Host.h"
#include "machine/Zx81Machine.h"

namespace zx81 {

// Scan lines in an emulated second, whole: 3,250,000 / 207 is 15,700.5.
inline constexpr uint32_t kScanLinesPerSecond = kTStatesPerSecond / kScanLineTStates;
inline constexpr double kExactScanLinesPerSecond = static_cast<double>(kTStatesPerSecond) / kScanLineTStates;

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

// Text pasted into the window, typed as --type types its plain characters (so a BASIC
// listing in --type's form can be pasted, lines ended by newlines; a carriage return is
// dropped). Characters the ZX81 has no key for are left out and listed in skipped.
std::vector<KeyStroke> pastedStrokes(std::string_view text, std::string& skipped);

// The keys a plain character of a script presses; empty when it has none.
std::vector<uint8_t> keysForCharacter(char c);
// The same for the character at text[at], which may take more than one byte (UTF-8: £ is
// the ZX81's SHIFT SPACE); length is set to its bytes, at least 1.
std::vector<uint8_t> keysForCharacterAt(std::string_view text, std::size_t at, std::size_t& length);
// The bytes of the UTF-8 character that starts at text[at]: 1 for ASCII and for a byte
// that starts no well-formed sequence, which is then taken alone.
std::size_t utf8Length(std::string_view text, std::size_t at);
// The scan code of a key name ("enter", "f1", "kp-plus", "a", ...); 0 when unknown.
uint8_t scanCodeForKeyName(std::string_view name);

// The fixed timing, in emulated time at 50 frames a second, is what a key gets when the
// machine gives no sign of reading the keyboard (no ZX81 ROM, say); with the ROM each key
// waits for the ROM's key input instead (see KeyboardReads.h). It was measured with the
// ROM: a NEWLINE straight after RUN typed over a loaded program is lost unless it goes
// down at least ten frames after the R; six frames held and eight released give that a
// margin. Keys pressed before the ROM shows its first cursor (about 2.9 s after the reset)
// or while it is busy after NEWLINE are lost.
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

  // With the machine's reads to go by. A key nobody reads is let go after maxHoldLines,
  // and one released that nobody reads up counts as up after maxReleaseLines; the next
  // key waits at most busyLimitLines for a ROM busy with the last one.
  uint32_t maxHoldLines = kScanLinesPerSecond * 2;
  uint32_t maxReleaseLines = kScanLinesPerSecond * 2;
  uint32_t busyLimitLines = kScanLinesPerSecond * 30;
};

// The strokes as key changes, applied to a KeyStateTable as emulated time passes. Keys
// written with a modifier ({ctrl+4}, {shift+b}, +) press the modifiers first and release
// them last, each a change of its own, so that whoever looks when the key goes up still
// finds the modifier held.
class KeyScript : public InputScript {
 public:
  enum class Step : uint8_t { ModifiersDown, Press, Release, ModifiersUp, Wait };
  struct Event {
    uint64_t delayLines;  // after the previous event was applied, by the fixed timing
    bool press;
    std::vector<uint8_t> keys;
    Step step = Step::Press;
    uint64_t waitLines = 0;  // {wait N} before a stroke: never sooner than this
  };

  explicit KeyScript(const std::vector<KeyStroke>& strokes, KeyScriptTiming timing = {});

  // lines of emulated time have passed: applies the next event if it is due. Without a
  // machine by the fixed timing; with one, a key of the ZX81 goes down when the machine
  // listens and up when it has read it down (and the next only after it has read it up).
  void advance(uint32_t lines, KeyStateTable& keys);
  void advance(uint32_t lines, KeyStateTable& keys, const Zx81Machine& machine);
  bool skipToNextEvent(KeyStateTable& keys) override;

  bool finished() const { return next_ >= events_.size(); }
  const std::vector<Event>& events() const { return events_; }

 private:
  bool due(const Event& event, const Zx81Machine& machine) const;
  void apply(const Event& event, KeyStateTable& keys);

  KeyScriptTiming timing_;
  std::vector<Event> events_;
  std::size_t next_ = 0;
  uint64_t now_ = 0;
  uint64_t lastApplied_ = 0;

  // What the machine had read when the keys of the current stroke went down and when they
  // went up, and the half-rows they press (0: no ZX81 key, timed as without a machine).
  const Zx81Machine* machine_ = nullptr;
  KeyboardReads atPress_;
  KeyboardReads atRelease_;
  uint64_t releasedAt_ = 0;
  uint8_t rows_ = 0;
  uint8_t releasedRows_ = 0;  // of the last stroke released, until it is seen up
  bool pressedWhileListening_ = false;
  // When the ROM's LOAD was last seen reading the tape.
  static constexpr uint64_t kNever = ~uint64_t{0};
  uint64_t loadReadsSeen_ = 0;
  uint64_t loadReadAt_ = kNever;
};

}  // namespace zx81
