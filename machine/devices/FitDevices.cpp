// Every add-on the machine can be fitted with, in the order the port decoder asks them.

#include "machine/devices/DeviceOptions.h"

#include <memory>

#include "machine/devices/AddOnHints.h"
#include "machine/devices/Chr128Board.h"
#include "machine/devices/KempstonJoystick.h"
#include "machine/devices/QuicksilvaCharacterBoard.h"
#include "machine/devices/chroma81/Chroma81.h"
#include "machine/devices/printer/ZxPrinter.h"

namespace zx81 {

void fitDevices(Devices& devices, const DeviceOptions& options) {
  devices.clear();
  if (options.kempstonJoystick) devices.fit(std::make_unique<KempstonJoystick>());
  if (options.zxPrinter) devices.fit(std::make_unique<ZxPrinter>());
  if (options.characterBoard == CharacterBoard::Chr128) devices.fit(std::make_unique<Chr128Board>());
  if (options.characterBoard == CharacterBoard::Quicksilva) {
    devices.fit(std::make_unique<QuicksilvaCharacterBoard>());
  }
  if (options.chroma81) devices.fit(std::make_unique<Chroma81>());
  fitSoundBoards(devices, options.sound);
  if (options.addOnHints) {
    const AddOnHints::Watch missing{!options.chroma81, options.characterBoard != CharacterBoard::Chr128,
                                    !options.sound.quicksilva};
    if (missing.any()) devices.fitWatcher(std::make_unique<AddOnHints>(missing));
  }
}

bool deviceOptionsFor(const std::vector<std::string>& names, DeviceOptions& options) {
  DeviceOptions found;
  found.sound = SoundBoards{false, false, false, false};
  for (const std::string& name : names) {
    if (name == "kempston") found.kempstonJoystick = true;
    else if (name == "zx-printer") found.zxPrinter = true;
    else if (name == "chr128") found.characterBoard = CharacterBoard::Chr128;
    else if (name == "qs-characters") found.characterBoard = CharacterBoard::Quicksilva;
    else if (name == "chroma81") found.chroma81 = true;
    else if (name == "zonx") found.sound.zonx = true;
    else if (name == "quicksilva") found.sound.quicksilva = true;
    else if (name == "sync") found.sound.sync = true;
    else if (name == "tape") found.sound.tape = true;
    else return false;
  }
  // The names must be what fitting these options gives, in its order.
  Devices fitted;
  fitDevices(fitted, found);
  std::vector<std::string> fittedNames;
  for (const auto& d : fitted.all()) fittedNames.emplace_back(d->name());
  if (fittedNames != names) return false;
  options = found;
  return true;
}

}  // namespace zx81
