#pragma once

// An add-on on the ZX81's edge connector, as the machine sees it: a few ports, perhaps a
// window of addresses whose writes it takes, a signal that runs in emulated time, and a
// state that a snapshot keeps. A device knows nothing of Zx81Machine; the machine knows a
// device only through this interface.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/Z80Registers.h"
#include "host/JoystickState.h"
#include "machine/CharacterPatterns.h"

namespace zx81 {

// The machine's clock as devices see it: T-states since the machine was built. Resets do
// not set it back, so a device's signal never runs backwards.
using TState = uint64_t;

// A device's memory write window: processor writes to first..last go to the device, after
// the memory itself has stored them where it is RAM.
struct AddressWindow {
  uint16_t first = 0;
  uint16_t last = 0;
};

class Device {
 public:
  virtual ~Device() = default;

  // Names the device in messages and its snapshot section: short, lower case, stable.
  virtual const char* name() const = 0;

  // What the device takes part in; asked once, when it is fitted.
  virtual bool readsPorts() const { return false; }
  virtual bool writesPorts() const { return false; }
  virtual std::vector<AddressWindow> writeWindows() const { return {}; }
  virtual bool readsJoystick() const { return false; }
  // The machine's 64K as the processor reads it, for a device that looks at what the ROM
  // keeps there; given when the device is fitted, valid while the machine lives.
  virtual void seeMemory(const uint8_t* /*memory*/) {}
  // The processor's registers, for a device that looks at them at its block points; given
  // when the device is fitted, valid while the machine lives.
  virtual void seeRegisters(const Z80Registers& /*registers*/) {}
  // Where the device tells the user something (a line on standard error); given when the
  // device is fitted.
  using Say = std::function<void(const std::string&)>;
  virtual void sayThrough(Say /*say*/) {}
  // A register that processor reads see at one memory address (0x10000: none). Reads stay a
  // plain array, so the machine hands the device that byte of its memory when it is fitted,
  // and the device keeps it equal to what a read gives (after every write the machine makes
  // there, and whenever its register changes).
  virtual uint32_t readBackAddress() const { return 0x10000; }
  virtual void keepReadBackIn(uint8_t* /*byte*/) {}
  // The display's part, also asked once: the rule that finds a character's patterns, and
  // the colour control byte (%00EMIGRB, see ChromaColours.h) the display reads at every
  // line; nullptr for a device that does not colour the picture.
  virtual PatternRule patternRule() const { return PatternRule::Standard; }
  virtual const uint8_t* colourControl() const { return nullptr; }
  // Whether the device follows the vertical sync signal (syncChanged).
  virtual bool watchesSync() const { return false; }

  // The reset button: the machine's power-on state of the device.
  virtual void reset(TState /*now*/) {}

  // A port read: the device pulls down the bits it drives (value &= ...) when it decodes
  // the port; value arrives as what the ZX81 itself and earlier devices gave.
  virtual void readPort(uint16_t /*port*/, uint8_t& /*value*/, TState /*now*/) {}
  virtual void writePort(uint16_t /*port*/, uint8_t /*value*/, TState /*now*/) {}
  // A processor write inside one of the device's write windows.
  virtual void writeMemory(uint16_t /*address*/, uint8_t /*value*/, TState /*now*/) {}

  // What the joystick holds (the keyboard's joystick keys and the host's controllers),
  // whenever the machine takes in its keys.
  virtual void setJoystick(JoystickState /*held*/) {}
  // The ZX81's vertical sync (also its cassette output) has just gone on or off.
  virtual void syncChanged(bool /*on*/, TState /*now*/) {}

  // Brings the device's signal up to now: called at every block of 256 scan lines and
  // before anyone reads what the device produced.
  virtual void catchUp(TState /*now*/) {}

  // The whole state as one snapshot section. loadState returns false (and leaves the
  // device as it was) for bytes it cannot take; version is what stateVersion gave when
  // the bytes were saved.
  virtual uint32_t stateVersion() const { return 1; }
  virtual void saveState(std::vector<uint8_t>& /*out*/) const {}
  virtual bool loadState(const uint8_t* /*data*/, std::size_t size, uint32_t /*version*/) {
    return size == 0;
  }
};

}  // namespace zx81
