#pragma once

// The host platform layer: the visible frame, key states, the clock tick, console text.
// Two implementations: the SDL2 window (SdlHost) and the headless host (HeadlessHost).

#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>

#include "host/JoystickState.h"
#include "host/MenuButtons.h"

namespace zx81 {

class AudioOutput;

inline constexpr int kFrameWidth = 320;
inline constexpr int kFrameHeight = 200;
inline constexpr int kFrameBytes = kFrameWidth * kFrameHeight;

// 128 entries indexed by set-1 scan code (release bit removed): 0x80 held, 0 released.
using KeyStateTable = std::array<uint8_t, 128>;
// The visible picture: 320 x 200 palette indices of the default VGA palette, row-major.
using FrameMemory = std::array<uint8_t, kFrameBytes>;

// Thrown to end the program through the exit sequence; carries the exit code.
struct ProgramExit {
  int code = 0;
};

// Key events that arrive on a schedule rather than from a person (--type). Waits that
// pass no emulated time cannot wait for the schedule, so they move it on instead.
class InputScript {
 public:
  virtual ~InputScript() = default;
  // Applies the next scripted event to keys at once; false when none is left.
  virtual bool skipToNextEvent(KeyStateTable& keys) = 0;
};

// One key going down or up, as the keyboard reported it.
struct KeyChange {
  uint8_t code;
  bool down;
};

// The mouse over the picture, in FrameMemory pixels (outside it: beyond 0..319, 0..199).
struct PointerEvent {
  int x = 0;
  int y = 0;
  bool click = false;  // the left button went down; otherwise a move
  int wheel = 0;       // wheel steps, up positive
};

// Microseconds of a monotonic clock since its first use.
uint64_t monotonicMicroseconds();

class Host {
 public:
  virtual ~Host() = default;

  KeyStateTable keyStates{};
  // What the game controllers hold, all of them together; the keyboard's joystick keys
  // are in keyStates. A host without controllers leaves it at nothing held.
  JoystickState joystick{};
  // The controllers' menu buttons, which the window's menu reads whether or not a
  // joystick is fitted.
  MenuButtons menuButtons{};
  FrameMemory frameMemory{};

  virtual void setGraphicsMode() = 0;
  virtual void setTextMode() = 0;
  // Clears the KeyStateTable and starts delivering key events into it.
  virtual void installKeyboardHandler() { keyStates.fill(0); }
  virtual void restoreKeyboardHandler() {}
  // Low 16 bits of a tick counting 3,250,000 / (768 * 207) times a second: one pacing
  // step of 768 scan lines per tick runs the machine at the ZX81's own speed.
  virtual uint16_t readTick() = 0;
  // Microseconds of a monotonic clock, for waits finer than the tick.
  virtual uint64_t readClock() { return monotonicMicroseconds(); }
  // A new picture is in the FrameMemory and due now (paced): show it at once.
  virtual void showFrame() {}
  // Called while the pacing waits for readTick to change: shows the FrameMemory if it is
  // due, delivers events and gives the processor away for a moment. Scripted input does
  // not move here, since it runs in emulated time.
  virtual void idle() {}

  // Brings host events (window keys, window close) into the KeyStateTable and shows the
  // FrameMemory if it is due; called by the main loop at every 256-line point.
  virtual void pollEvents() = 0;
  // Called by every loop that waits for a key without emulated time passing (release
  // waits, the debugger's key waits): shows the FrameMemory, delivers pending events (or
  // the next scripted one) and yields to the host. Returns false when the wait can never
  // end (headless with no scripted input left).
  virtual bool waitForInput() = 0;

  virtual void setTitle(const std::string& /*title*/) {}
  // Switches the window between fullscreen and its own size; false without a window.
  virtual bool toggleFullscreen() { return false; }
  // The path of a file dropped on the window since the last call, empty when none was;
  // a host without a window has none.
  virtual std::string takeDroppedFile() { return {}; }
  // Text pasted into the window since the last call (Ctrl+Shift+V, or the middle mouse
  // button's primary selection); empty when none was.
  virtual std::string takePastedText() { return {}; }
  virtual void printText(std::string_view text);
  // A device that plays mono 16-bit sound at sampleRate, or nullptr with the reason (empty
  // for a host that has none, such as the headless one).
  virtual std::unique_ptr<AudioOutput> openAudio(int sampleRate, std::string& error);

  // Not owned; set by the shell when --type gives a script.
  InputScript* inputScript = nullptr;

  // Set by a shell that takes the keyboard's changes from keyQueue in step with the
  // machine (so that a tap shorter than a keyboard scan is not lost); otherwise they go
  // into the KeyStateTable at once.
  bool queueKeys = false;
  std::deque<KeyChange> keyQueue;

  // Set while the window's menu is open: the mouse's moves and clicks are gathered here.
  bool wantPointer = false;
  std::deque<PointerEvent> pointerEvents;

 protected:
  // A key event from the keyboard.
  void keyEvent(uint8_t code, bool down);
  // For waits without emulated time, which look at the KeyStateTable themselves: the
  // oldest queued change, one a call so that each state is seen; false when none is left.
  bool applyQueuedKey();
};

// The tick of a monotonic clock since the first call: 3,250,000 / (768 * 207) a second.
uint16_t monotonicTick();
// The time from one tick to the next: 768 scan lines of 207 T-states at 3.25 MHz, and
// the same to the nearest microsecond.
inline constexpr uint64_t kTickNanoseconds = 48'915'692;
inline constexpr uint64_t kTickMicroseconds = (kTickNanoseconds + 500) / 1000;
// The tick count (low 16 bits) that many nanoseconds after the clock's start.
uint16_t tickAt(uint64_t nanoseconds);
// A wait for the tick after lastTick to come ended at the given readClock time seeing
// tick: how long after that tick came (more than a tick when some were missed). For a
// host whose clock and tick are the monotonic ones above, which start together.
inline uint64_t microsecondsAfterTick(uint16_t tick, uint16_t lastTick, uint64_t clockMicros) {
  const auto missed = static_cast<uint16_t>(tick - lastTick - 1);
  return missed * kTickMicroseconds + clockMicros % kTickMicroseconds;
}

}  // namespace zx81
