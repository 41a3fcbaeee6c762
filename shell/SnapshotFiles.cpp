// Taking and restoring snapshots in the running emulator (F5, F6, F7, the end of a run, a
// dropped file), and the command line's snapshot options.

#include "shell/SnapshotFiles.h"

#include <cstdio>
#include <ctime>
#include <ostream>

#include "host/NewFile.h"
#include "host/SafeFiles.h"
#include "host/ScanCodes.h"
#include "machine/Snapshot.h"
#include "machine/tape/Zx81TapeEncoding.h"
#include "machine/tape/formats/TapeFiles.h"
#include "shell/BasicText.h"
#include "shell/Emulator.h"
#include "shell/menu/WindowMenu.h"

namespace zx81 {

namespace {

// Sections of the program around the machine: the picture the host shows, and whether
// the run stopped at a block point before that point's work (keyboard, pacing, hot keys),
// which the restored run then does first.
constexpr const char* kScreenSection = "screen";
constexpr const char* kShellSection = "shell";

}  // namespace

bool readSnapshotFile(const std::string& path, SnapshotFile& file, std::string& error) {
  std::vector<uint8_t> bytes(kSnapshotMaxBytes + 1);
  const ReadOutcome read = readRegularFile(FileLocation::userPath(path), bytes.data(), bytes.size());
  if (!read.ok) {
    error = "cannot read " + path + ": " + read.reason;
    return false;
  }
  if (read.fileSize > kSnapshotMaxBytes) {
    error = path + " is " + std::to_string(read.fileSize) + " bytes, far more than any snapshot";
    return false;
  }
  std::string why;
  if (!decodeSnapshot(bytes.data(), read.bytes, file, why)) {
    error = path + ": " + why;
    return false;
  }
  return true;
}

std::optional<int> takeSnapshotOption(const std::string& path, bool ramGiven, bool cpuGiven, bool tvGiven,
                                      bool addOnsGiven, EmulatorOptions& options, std::ostream& err) {
  auto file = std::make_shared<SnapshotFile>();
  std::string error;
  SnapshotShape shape;
  if (!readSnapshotFile(path, *file, error) || !readSnapshotShape(*file, shape, error)) {
    err << "--snapshot: " << error << "\n";
    return 2;
  }
  Devices fitted;
  fitDevices(fitted, options.devices);
  std::vector<std::string> names;
  for (const auto& d : fitted.all()) names.emplace_back(d->name());
  // With no add-on named on the command line the snapshot's are fitted, but for the
  // printer, whose paper needs a place the command line gives.
  DeviceOptions snapshots;
  if (names != shape.devices && !addOnsGiven && deviceOptionsFor(shape.devices, snapshots) &&
      !snapshots.zxPrinter) {
    options.devices = snapshots;
    names = shape.devices;
  }
  if (names != shape.devices) {
    SnapshotShape here = shape;
    here.devices = names;
    err << "--snapshot: " << path << " is of a machine with " << describeShape(shape)
        << "; the command line gives " << describeShape(here) << ": fit the same add-ons\n";
    return 2;
  }
  if (ramGiven && options.ramKilobytes != shape.ramKilobytes) {
    err << "zx81: the snapshot wins: " << path << " is of a " << shape.ramKilobytes
        << "K machine, which it runs as (--ram " << options.ramKilobytes << " is not used)\n";
  }
  if (cpuGiven && options.cpuMode != shape.cpuMode) {
    err << "zx81: the snapshot wins: " << path << " runs with the " << cpuModeName(shape.cpuMode)
        << " processor it was taken with (--cpu " << cpuModeName(options.cpuMode) << " is not used)\n";
  }
  if (tvGiven && options.tv != shape.tv) {
    err << "zx81: the snapshot wins: " << path << " is of a " << (shape.tv == TvStandard::Ntsc ? "60" : "50")
        << " Hz machine, which it runs as (--tv " << (options.tv == TvStandard::Ntsc ? "ntsc" : "pal")
        << " is not used)\n";
  }
  options.ramKilobytes = shape.ramKilobytes;
  options.cpuMode = shape.cpuMode;
  options.tv = shape.tv;
  options.snapshot.loadPath = path;
  options.snapshot.loaded = std::move(file);
  return std::nullopt;
}

std::shared_ptr<const Tape> openSnapshotTape(const std::string& name, std::string& error) {
  auto tape = std::make_shared<Tape>();
  if (!readTapeFile(name, *tape, error)) return nullptr;
  return tape;
}

std::vector<uint8_t> Emulator::takeSnapshot(bool withScreen) const {
  SnapshotFile file;
  saveMachineSections(machine_, file.sections);
  if (withScreen) {
    file.sections.push_back({kScreenSection, 1, {}});
    SnapshotWriter(file.sections.back().bytes).block(host_.frameMemory.data(), host_.frameMemory.size());
  }
  file.sections.push_back({kShellSection, 1, {}});
  SnapshotWriter(file.sections.back().bytes).u8(blockWorkPending_ ? 1 : 0);
  return encodeSnapshot(file);
}

bool Emulator::restoreSnapshot(const SnapshotFile& file, std::string& error) {
  // The program's own sections are checked first, so that a refusal changes nothing.
  std::vector<uint8_t> screen;
  if (const SnapshotSection* s = file.find(kScreenSection)) {
    SnapshotReader r(*s);
    screen.resize(host_.frameMemory.size());
    r.block(screen.data(), screen.size());
    if (s->version != 1 || !r.ok() || !r.atEnd()) {
      error = "its \"screen\" section is damaged";
      return false;
    }
  }
  bool pending = false;
  if (const SnapshotSection* s = file.find(kShellSection)) {
    SnapshotReader r(*s);
    pending = r.flag();
    if (s->version != 1 || !r.ok() || !r.atEnd()) {
      error = "its \"shell\" section is damaged";
      return false;
    }
  }
  // A listing in the deck is tokenised again, as when it was put in.
  const auto openTape = [this](const std::string& name, std::string& error) -> std::shared_ptr<const Tape> {
    if (!isListingPath(name)) return openSnapshotTape(name, error);
    const std::vector<uint8_t> program = programFileOfListing(name, machine_.romPath, machine_.ramKilobytes(), error);
    if (program.empty()) return nullptr;
    return std::make_shared<Tape>(zx81TapeOfProgram(zx81NameOf(name), program));
  };
  const RestoreOutcome outcome = restoreMachine(machine_, file, openTape);
  if (!outcome.ok) {
    error = outcome.error;
    return false;
  }
  for (const std::string& warning : outcome.warnings) {
    std::fprintf(stderr, "zx81: snapshot restored, but %s\n", warning.c_str());
  }
  if (!screen.empty()) std::copy(screen.begin(), screen.end(), host_.frameMemory.begin());
  sound_.restart(machine_.deviceClock());
  blockWorkPending_ = pending;
  debugger_.selectRunMode(RunMode::Normal);
  return true;
}

bool Emulator::restoreSnapshotFile(const std::string& path) {
  SnapshotFile file;
  std::string error;
  if (!readSnapshotFile(path, file, error) || !restoreSnapshot(file, error)) {
    std::fprintf(stderr, "zx81: snapshot not restored: %s; the machine goes on as it was\n",
                 error.c_str());
    return false;
  }
  blockWorkPending_ = false;  // a running machine has done this point's work already
  std::fprintf(stderr, "zx81: restored %s\n", path.c_str());
  return true;
}

bool Emulator::writeSnapshotTo(const std::string& path) {
  const std::vector<uint8_t> bytes = takeSnapshot(true);
  const FileOutcome written = replaceRegularFile(FileLocation::userPath(path), bytes.data(), bytes.size());
  if (!written.ok) {
    std::fprintf(stderr, "zx81: snapshot: cannot write %s: %s\n", path.c_str(), written.reason.c_str());
    return false;
  }
  return true;
}

void Emulator::writeNewSnapshotFile() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "zx81-%Y%m%d-%H%M%S", &local);
  std::string error;
  // The name is taken first, empty, so that no existing file is ever replaced; the
  // snapshot then replaces that empty file through a temporary one, as SAVE writes.
  for (int n = 1; n <= 1000; ++n) {
    const std::string name =
        std::string(stamp) + (n == 1 ? "" : "-" + std::to_string(n)) + kSnapshotExtension;
    switch (writeNewFile(name, nullptr, 0, error)) {
      case NewFileResult::Written:
        if (writeSnapshotTo(name)) {
          lastSnapshotPath_ = name;
          menu_->noteSnapshot(name);
          std::fprintf(stderr, "zx81: snapshot written to %s\n", name.c_str());
        }
        return;
      case NewFileResult::Exists:
        continue;
      case NewFileResult::Failed:
        std::fprintf(stderr, "zx81: snapshot: cannot write %s: %s\n", name.c_str(), error.c_str());
        return;
    }
  }
  std::fprintf(stderr, "zx81: snapshot: every name for %s is taken\n", stamp);
}

void Emulator::keepForRewind() {
  if (rewind_ == nullptr) return;
  const uint64_t now = machine_.deviceClock();
  if (!rewind_->due(now)) return;
  SnapshotFile rest;
  saveMachineSectionsButBlocks(machine_, rest.sections);
  rewind_->keep(now, encodeSnapshot(rest), machine_.cpu.memory, machine_.backBuffer);
}

void Emulator::rewind() {
  if (rewind_ == nullptr) return;
  SnapshotFile file;
  std::string error;
  const uint64_t before = machine_.deviceClock();
  if (!rewind_->stepBack(before, file)) {
    std::fprintf(stderr, "zx81: rewind: nothing kept from before now\n");
  } else if (!restoreSnapshot(file, error)) {
    std::fprintf(stderr, "zx81: rewind: %s\n", error.c_str());
  } else {
    const uint64_t back = before - std::min(before, machine_.deviceClock());
    std::fprintf(stderr, "zx81: rewind: %.1f emulated seconds back\n",
                 static_cast<double>(back) / static_cast<double>(kTapeTStatesPerSecond));
  }
  blockWorkPending_ = false;
}

bool Emulator::checkSnapshotHotKeys() {
  const auto held = [this](uint8_t code) { return (host_.keyStates[code] & 0x80) != 0; };
  if (held(scan::F5)) {
    waitForRelease(scan::F5);
    writeNewSnapshotFile();
  } else if (held(scan::F6)) {
    waitForRelease(scan::F6);
    if (lastSnapshotPath_.empty()) {
      std::fprintf(stderr, "zx81: F6: no snapshot saved with F5 in this run yet\n");
    } else {
      restoreSnapshotFile(lastSnapshotPath_);
    }
  } else if (held(scan::F7)) {
    waitForRelease(scan::F7);
    rewind();
  } else {
    return false;
  }
  return true;
}

}  // namespace zx81
