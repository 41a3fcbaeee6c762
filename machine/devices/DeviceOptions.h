#pragma once

// What can be fitted to the machine besides RAM and the processor mode: one field per
// add-on, read by fitDevices (FitDevices.cpp), the one place that builds the list. The
// defaults are the machine the user gets without asking.

#include "machine/devices/Devices.h"
#include "machine/devices/sound/SoundBoards.h"

namespace zx81 {

struct DeviceOptions {
  SoundBoards sound;  // --sound
};

// Replaces what devices holds with the add-ons the options ask for.
void fitDevices(Devices& devices, const DeviceOptions& options);

}  // namespace zx81
