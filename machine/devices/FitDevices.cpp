// Every add-on the machine can be fitted with, in the order the port decoder asks them.

#include <memory>

#include "machine/devices/Chr128Board.h"
#include "machine/devices/DeviceOptions.h"
#include "machine/devices/chroma81/Chroma81.h"

namespace zx81 {

void fitDevices(Devices& devices, const DeviceOptions& options) {
  devices.clear();
  if (options.characterBoard == CharacterBoard::Chr128) devices.fit(std::make_unique<Chr128Board>());
  if (options.chroma81) devices.fit(std::make_unique<Chroma81>());
}

}  // namespace zx81
