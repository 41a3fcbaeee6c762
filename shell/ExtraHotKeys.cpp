// Hot keys beyond the machine's own: F3 (speed, for keyboards without a keypad), F4 (the
// printer's paper), F9 (the menu, or a controller's Start), F11 (fullscreen), F12
// (screenshot file) and Pause. Each acts on its key's release.

#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "host/NewFile.h"
#include "host/PngWriter.h"
#include "host/ScanCodes.h"
#include "shell/Autoload.h"
#include "shell/Emulator.h"
#include "shell/TapeChoice.h"
#include "shell/menu/WindowMenu.h"

namespace zx81 {

bool Emulator::checkExtraHotKeys() {
  const auto held = [this](uint8_t code) { return (host_.keyStates[code] & 0x80) != 0; };
  if (held(scan::F3)) {
    waitForRelease(scan::F3);
    toggleSpeed();
  } else if (held(scan::F4)) {
    waitForRelease(scan::F4);
    tearOffPrinterPaper();
  } else if (held(scan::F11)) {
    waitForRelease(scan::F11);
    host_.toggleFullscreen();
  } else if (held(scan::F12)) {
    waitForRelease(scan::F12);
    writeScreenshotFile();
  } else if (held(scan::Pause)) {
    waitForRelease(scan::Pause);
    pauseEmulation();
  } else if (held(scan::F9) || (host_.menuButtons.held & MenuButtons::kMenu) != 0) {
    // A controller's Start opens it too, on its release as F9's.
    waitForRelease(scan::F9);
    while ((host_.menuButtons.held & MenuButtons::kMenu) != 0 && host_.waitForInput()) {
    }
    openMenu();
  } else if (!checkSnapshotHotKeys()) {
    return false;
  }
  return true;
}

void Emulator::pauseEmulation() {
  const auto held = [this](uint8_t code) { return (host_.keyStates[code] & 0x80) != 0; };
  paused_ = true;
  sound_.silence();
  updateTitle();
  // The machine stands still and the picture stays. A wait that can never end (headless,
  // nothing left to type) resumes, as a release wait does.
  while (host_.waitForInput()) {
    if (held(scan::Pause)) {
      waitForRelease(scan::Pause);
      break;
    }
    if (held(scan::Escape)) throw ProgramExit{0};
    if (held(scan::F11)) {
      waitForRelease(scan::F11);
      host_.toggleFullscreen();
    } else if (held(scan::F12)) {
      waitForRelease(scan::F12);
      writeScreenshotFile();
    }
  }
  paused_ = false;
  updateTitle();
}

void Emulator::writeScreenshotFile() {
  std::vector<uint8_t> png;
  std::string error;
  if (!encodePng(host_.frameMemory, png, error)) {
    std::fprintf(stderr, "zx81: screenshot: %s\n", error.c_str());
    return;
  }
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "zx81-%Y%m%d-%H%M%S", &local);
  // Several in one second get -2, -3, ...: an existing file is never replaced.
  for (int n = 1; n <= 1000; ++n) {
    const std::string name =
        std::string(stamp) + (n == 1 ? "" : "-" + std::to_string(n)) + ".png";
    switch (writeNewFile(name, png.data(), png.size(), error)) {
      case NewFileResult::Written:
        std::fprintf(stderr, "zx81: screenshot written to %s\n", name.c_str());
        return;
      case NewFileResult::Exists:
        continue;
      case NewFileResult::Failed:
        std::fprintf(stderr, "zx81: screenshot: cannot write %s: %s\n", name.c_str(),
                     error.c_str());
        return;
    }
  }
  std::fprintf(stderr, "zx81: screenshot: every name for %s is taken\n", stamp);
}

void Emulator::loadDroppedProgram(const std::string& path) {
  if (isSnapshotPath(path)) {
    if (restoreSnapshotFile(path)) menu_->noteOpened(path);
    return;
  }
  if (const std::string problem = droppedFileProblem(path); !problem.empty()) {
    std::fprintf(stderr, "zx81: dropped file not loaded: %s; the machine goes on as it was\n",
                 problem.c_str());
    return;
  }
  if (const std::string problem = chooseProgramOrTape(machine_, path, true); !problem.empty()) {
    std::fprintf(stderr, "zx81: dropped file not loaded: %s; the machine goes on as it was\n",
                 problem.c_str());
    return;
  }
  std::fprintf(stderr, "zx81: loading %s\n", path.c_str());
  menu_->noteOpened(path);
  machine_.resetMachine();
  machine_.rebuildKeyboardRows();
  debugger_.selectRunMode(RunMode::Normal);
  autoload_ = std::make_unique<KeyScript>(autoloadStrokes());
}

}  // namespace zx81
