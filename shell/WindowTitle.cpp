#include "shell/WindowTitle.h"

#include "shell/Emulator.h"

namespace zx81 {

std::string windowTitle(const TitleFacts& facts) {
  std::string title = "zx81";
  if (!facts.program.empty()) {
    const std::size_t separator = facts.program.find_last_of("/\\");
    title += " - " + (separator == std::string::npos ? facts.program
                                                     : facts.program.substr(separator + 1));
  }
  title += facts.paced ? " - paced" : " - unpaced";
  if (facts.menu) title += " - menu";
  if (facts.paused) title += " - paused";
  if (facts.debugger) title += " - debugger";
  if (facts.printing) title += " - printing";
  if (!facts.romProblem.empty()) title += " - " + facts.romProblem;
  return title;
}

void Emulator::updateTitle() {
  // Called every 256 scan lines: compares in place and builds a title only on a change.
  const bool paced = machine_.state.speedSetting == kSpeedPaced;
  const bool debugger = inDebugger_ || machine_.state.runMode != RunMode::Normal;
  const bool printing = printer_ != nullptr && printer_->motorRunning();
  if (titleShown_ && titleFacts_.paced == paced && titleFacts_.paused == paused_ &&
      titleFacts_.debugger == debugger && titleFacts_.printing == printing && titleFacts_.menu == menuOpen_ &&
      titleFacts_.program == machine_.programName()) {
    return;
  }
  titleFacts_.program = machine_.programName();
  titleFacts_.paced = paced;
  titleFacts_.paused = paused_;
  titleFacts_.debugger = debugger;
  titleFacts_.printing = printing;
  titleFacts_.menu = menuOpen_;
  titleShown_ = true;
  host_.setTitle(windowTitle(titleFacts_));
}

}  // namespace zx81
