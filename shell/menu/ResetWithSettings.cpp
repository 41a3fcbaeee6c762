// "Reset with these settings": the Machine level's choices fitted, then a reset.

#include <cstdio>

#include "machine/devices/printer/ZxPrinter.h"
#include "shell/Emulator.h"
#include "shell/menu/MachineSettings.h"

namespace zx81 {

std::string Emulator::resetWith(const MachineSettings& settings) {
  const MachineSettings now = machineSettingsOf(machine_);
  const bool kempston = settings.joystick == JoystickChoice::Kempston;
  const bool refit = settings.characterBoard != now.characterBoard || settings.chroma81 != now.chroma81 ||
                     kempston != (now.joystick == JoystickChoice::Kempston) || !(settings.sound == now.sound) ||
                     settings.printer != now.printer;
  // The add-ons are fitted anew, the printer's paper so far written out first: when it
  // cannot be, nothing changes, so that no print is lost.
  if (refit && printerPaper_ != nullptr && !finishPrinterPaper()) {
    return "PAPER NOT WRITTEN: NOTHING CHANGED";
  }
  std::string note;
  machine_.cpuMode = settings.cpu;
  machine_.tvStandard = settings.tv;
  machine_.romPath = settings.romPath;
  machine_.setRamSize(settings.ramKilobytes);
  machine_.setCursorJoystick(settings.joystick == JoystickChoice::Cursor);
  if (refit) {
    DeviceOptions& devices = options_.devices;
    devices.characterBoard = settings.characterBoard;
    devices.chroma81 = settings.chroma81;
    devices.kempstonJoystick = kempston;
    devices.sound = settings.sound;
    devices.zxPrinter = settings.printer;
    if (printerPaper_ != nullptr && settings.printer) {
      // The new printer's paper must not replace what the old one wrote: it goes on in new
      // files of their own.
      if (!options_.printer.textPath.empty()) {
        std::fprintf(stderr, "zx81: printer: %s holds what was printed so far; the text from now on is not kept\n",
                     options_.printer.textPath.c_str());
      }
      options_.printer = PrinterFiles{true, {}, {}};
    } else if (printerPaper_ == nullptr && settings.printer) {
      // As --printer without a name: a new zx81-print-*.png in the current directory.
      options_.printer = PrinterFiles{true, {}, {}};
    }
    printerPaper_.reset();
    printer_ = nullptr;
    machine_.fitAddOns(devices);
    attachPrinterPaper();
    sound_.takeSources(machine_);
    std::string problem;
    if (!sound_.openAudio(host_, machine_.deviceClock(), problem)) {
      std::fprintf(stderr, "zx81: no sound: %s; the emulator runs on silent\n", problem.c_str());
      note = "NO AUDIO DEVICE: RUNS SILENT";
    }
  }
  machine_.resetMachine();
  machine_.rebuildKeyboardRows();
  debugger_.selectRunMode(RunMode::Normal);
  std::fprintf(stderr, "zx81: reset as a %dK machine\n", settings.ramKilobytes);
  return note;
}

}  // namespace zx81
