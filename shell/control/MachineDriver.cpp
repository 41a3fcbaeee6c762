#include "shell/control/MachineDriver.h"

#include <algorithm>

#include "shell/control/DataReads.h"

namespace zx81 {

std::vector<uint16_t> MachineDriver::breakpoints(uint8_t owner) const {
  std::vector<uint16_t> found;
  for (uint32_t a = 0; a < breaks_.size(); ++a) {
    if (breaks_[a] & owner) found.push_back(static_cast<uint16_t>(a));
  }
  return found;
}

void MachineDriver::clearBreakpoints(uint8_t owner) {
  for (uint8_t& b : breaks_) b = static_cast<uint8_t>(b & ~owner);
}

void MachineDriver::addWatch(const WriteWatch& watch) {
  const auto& memory = emulator_.machine().cpu.memory.bytes;
  Watched w{watch, {}};
  for (uint32_t k = 0; k < watch.length; ++k) w.bytes.push_back(memory[(watch.address + k) & 0xFFFF]);
  watches_.push_back(std::move(w));
  readWatches_ = std::any_of(watches_.begin(), watches_.end(), [](const Watched& x) { return x.watch.kind != kWriteWatch; });
}

bool MachineDriver::removeWatch(const WriteWatch& watch) {
  const auto found = std::find_if(watches_.begin(), watches_.end(), [&](const Watched& w) {
    return w.watch.address == watch.address && w.watch.length == watch.length && w.watch.kind == watch.kind;
  });
  if (found == watches_.end()) return false;
  watches_.erase(found);
  readWatches_ = std::any_of(watches_.begin(), watches_.end(), [](const Watched& x) { return x.watch.kind != kWriteWatch; });
  return true;
}

bool MachineDriver::watchChanged() {
  const auto& memory = emulator_.machine().cpu.memory.bytes;
  bool changed = false;
  for (Watched& w : watches_) {
    if (w.watch.kind == kReadWatch) continue;
    for (uint32_t k = 0; k < w.watch.length; ++k) {
      const uint16_t a = static_cast<uint16_t>(w.watch.address + k);
      if (memory[a] == w.bytes[k]) continue;
      w.bytes[k] = memory[a];
      if (!changed) {
        watchHit_ = w.watch;
        watchAddress_ = a;
      }
      changed = true;
    }
  }
  return changed;
}

bool MachineDriver::readWatched() {
  if (!readWatches_) return false;
  const Zx81Machine& machine = emulator_.machine();
  const DataRead read = dataReadOf(machine.cpu.memory, machine.cpu.regs);
  for (uint32_t k = 0; k < read.length; ++k) {
    const auto a = static_cast<uint16_t>(read.address + k);
    for (const Watched& w : watches_) {
      if (w.watch.kind == kWriteWatch) continue;
      if (static_cast<uint16_t>(a - w.watch.address) < w.watch.length) {
        watchHit_ = w.watch;
        watchAddress_ = a;
        return true;
      }
    }
  }
  return false;
}

void MachineDriver::type(const std::vector<KeyStroke>& strokes) {
  typedLater_.insert(typedLater_.end(), strokes.begin(), strokes.end());
}

void MachineDriver::blockPoint() {
  emulator_.atBlockPoint();
  Zx81Machine& machine = emulator_.machine();
  if (typing_ == nullptr && !typedLater_.empty()) {
    KeyScriptTiming timing;
    timing.startLines = 0;  // as soon as the ROM waits for a key
    typing_ = std::make_unique<KeyScript>(typedLater_, timing);
    typedLater_.clear();
  }
  if (typing_ != nullptr) {
    typing_->advance(256, emulator_.host().keyStates, machine);
    machine.rebuildKeyboardRows();
    if (typing_->finished()) typing_.reset();
  }
}

RunStop MachineDriver::run(const RunGoal& goal) {
  emulator_.pendingBlockPointWork();  // a restored snapshot's, as the main loop does it
  Zx81Machine& machine = emulator_.machine();
  if (!goal.perInstruction()) {
    while (lines_ < goal.untilLine) {
      emulator_.runScanLine();
      ++lines_;
      if ((machine.state.scanLineCounter & 255) == 0) {
        blockPoint();
        return lines_ >= goal.untilLine ? RunStop::Time : RunStop::BlockPoint;
      }
    }
    return RunStop::Time;
  }
  if (goal.watches) watchChanged();  // changes made while stopped (a poke, M) do not count
  auto& cpu = machine.cpu;
  while (lines_ < goal.untilLine) {
    const bool readHit = goal.watches && readWatched();
    if (machine.state.runMode == RunMode::Normal) machine.runInstruction();
    else emulator_.debugger().runStep();
    bool blockReached = false;
    if (cpu.tStateCounter >= kScanLineTStates) {
      machine.finishScanLine();
      ++lines_;
      if ((machine.state.scanLineCounter & 255) == 0) {
        blockPoint();
        blockReached = true;
      }
    }
    if (goal.singleStep) return RunStop::Step;
    if (goal.stepOverSp && cpu.regs.SP == *goal.stepOverSp) return RunStop::Step;
    if (breaks_[cpu.regs.PC] & goal.breakOwners) return RunStop::Breakpoint;
    if (goal.watches && (watchChanged() || readHit)) return RunStop::Watch;
    if (blockReached) return lines_ >= goal.untilLine ? RunStop::Time : RunStop::BlockPoint;
  }
  return RunStop::Time;
}

}  // namespace zx81
