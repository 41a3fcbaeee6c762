#pragma once

// What can be fitted to the machine besides RAM and the processor mode: one field per
// add-on, read by fitDevices (FitDevices.cpp), the one place that builds the list. The
// defaults are the machine the user gets without asking.

#include "machine/devices/Devices.h"

namespace zx81 {

struct DeviceOptions {
  bool kempstonJoystick = false;  // port 0x1F reads the joystick (KempstonJoystick.h)
  bool zxPrinter = false;  // the ZX Printer on the ports with A2 low
};

// Replaces what devices holds with the add-ons the options ask for.
void fitDevices(Devices& devices, const DeviceOptions& options);

}  // namespace zx81
