// Every add-on the machine can be fitted with, in the order the port decoder asks them.

#include "machine/devices/DeviceOptions.h"

#include <memory>

#include "machine/devices/Chr128Board.h"
#include "machine/devices/KempstonJoystick.h"
#include "machine/devices/chroma81/Chroma81.h"
#include "machine/devices/printer/ZxPrinter.h"

namespace zx81 {

void fitDevices(Devices& devices, const DeviceOptions& options) {
  devices.clear();
  if (options.kempstonJoystick) devices.fit(std::make_unique<KempstonJoystick>());
  if (options.zxPrinter) devices.fit(std::make_unique<ZxPrinter>());
  if (options.characterBoard == CharacterBoard::Chr128) devices.fit(std::make_unique<Chr128Board>());
  if (options.chroma81) devices.fit(std::make_unique<Chroma81>());
  fitSoundBoards(devices, options.sound);
}

}  // namespace zx81
