// Fitting the add-ons: the list itself is built in devices/FitDevices.cpp.

#include "machine/Zx81Machine.h"

namespace zx81 {

void Zx81Machine::fitAddOns(const DeviceOptions& options) {
  fitDevices(devices_, options);
  devices_.reset(deviceClock());
  updateWriteSpan();
  chooseDisplayRoutines();
}

}  // namespace zx81
