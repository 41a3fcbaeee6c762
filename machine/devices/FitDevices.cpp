// Every add-on the machine can be fitted with, in the order the port decoder asks them.

#include "machine/devices/DeviceOptions.h"
#include "machine/devices/KempstonJoystick.h"

namespace zx81 {

void fitDevices(Devices& devices, const DeviceOptions& options) {
  devices.clear();
  if (options.kempstonJoystick) devices.fit(std::make_unique<KempstonJoystick>());
}

}  // namespace zx81
