#pragma once

// The rules a machine's RAM and add-ons must keep together, the same for the command line
// and for a snapshot's machine.

#include <string>

#include "machine/devices/DeviceOptions.h"

namespace zx81 {

// Why the add-ons cannot go with this much RAM (the option to blame first), or empty.
std::string machineShapeProblem(int ramKilobytes, const DeviceOptions& devices);

}  // namespace zx81
