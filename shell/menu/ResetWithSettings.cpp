// "Reset with these settings": the Machine level's choices fitted, then a reset.

#include <cstdio>

#include "machine/devices/printer/ZxPrinter.h"
#include "shell/Emulator.h"
#include "shell/menu/MachineSettings.h"

namespace zx81 {

void Emulator::resetWith(const MachineSettings& settings) {
  const MachineSettings now = machineSettingsOf(machine_);
  machine_.cpuMode = settings.cpu;
  machine_.tvStandard = settings.tv;
  machine_.setRamSize(settings.ramKilobytes);
  machine_.setCursorJoystick(settings.joystick == JoystickChoice::Cursor);
  const bool kempston = settings.joystick == JoystickChoice::Kempston;
  if (settings.characterBoard != now.characterBoard || settings.chroma81 != now.chroma81 ||
      kempston != (now.joystick == JoystickChoice::Kempston)) {
    // The add-ons are fitted anew, the sound boards and the printer as they were; the
    // printer's paper so far is written out first.
    DeviceOptions devices = options_.devices;
    devices.characterBoard = settings.characterBoard;
    devices.chroma81 = settings.chroma81;
    devices.kempstonJoystick = kempston;
    finishPrinterPaper();
    machine_.fitAddOns(devices);
    attachPrinterPaper();
    sound_.takeSources(machine_);
  }
  machine_.resetMachine();
  machine_.rebuildKeyboardRows();
  debugger_.selectRunMode(RunMode::Normal);
  std::fprintf(stderr, "zx81: reset as a %dK machine\n", settings.ramKilobytes);
}

}  // namespace zx81
