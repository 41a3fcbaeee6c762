// Every add-on the machine can be fitted with, in the order the port decoder asks them.

#include "machine/devices/DeviceOptions.h"

namespace zx81 {

void fitDevices(Devices& devices, const DeviceOptions& options) {
  devices.clear();
  fitSoundBoards(devices, options.sound);
}

}  // namespace zx81
