#pragma once

// What can be fitted to the machine besides RAM and the processor mode: one field per
// add-on, read by fitDevices (FitDevices.cpp), the one place that builds the list. The
// defaults are the machine the user gets without asking.

#include <string>
#include <vector>

#include "machine/devices/Devices.h"
#include "machine/devices/sound/SoundBoards.h"

namespace zx81 {

// A board that changes where the display takes character patterns from.
enum class CharacterBoard : uint8_t { None, Chr128, Quicksilva };

struct DeviceOptions {
  bool kempstonJoystick = false;  // port 0x1F reads the joystick (KempstonJoystick.h)
  bool zxPrinter = false;  // the ZX Printer on the ports with A2 low
  CharacterBoard characterBoard = CharacterBoard::None;
  bool chroma81 = false;  // the Chroma 81 colour interface (needs 16K or more)
  SoundBoards sound;  // --sound
  // Say when a program seems to want a board of those above that is not fitted
  // (AddOnHints.h); the machine stays as the options make it.
  bool addOnHints = true;
};

// Replaces what devices holds with the add-ons the options ask for.
void fitDevices(Devices& devices, const DeviceOptions& options);

// The options that fit the add-ons named (Device::name, as a snapshot lists them), none
// besides; false when a name is not one of them.
bool deviceOptionsFor(const std::vector<std::string>& names, DeviceOptions& options);

}  // namespace zx81
