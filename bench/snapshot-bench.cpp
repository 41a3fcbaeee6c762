// The rewind ring's cost: the CPU time of paced emulation (every frame drawn and shown;
// the host's waits take no time here) with the ring on against the same run with it off,
// measured in this process in alternate rounds, the best of each counting; the memory the
// ring holds for the last 60 seconds of a 16K machine (also with the printer fitted and a
// program printing COPY over and over, whose paper the ring must hold once, not in every
// snapshot); the time to take and to restore one snapshot.
//
//   build/snapshot-bench [ROM [PROGRAM.p]]

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>

#include "host/Host.h"
#include "machine/SnapshotFormat.h"
#include "shell/Autoload.h"
#include "shell/Emulator.h"
#include "shell/KeyScript.h"
#include "machine/devices/printer/ZxPrinter.h"

using namespace zx81;
using Clock = std::chrono::steady_clock;

namespace {

constexpr uint64_t kSeconds = 70;
constexpr uint64_t kLines = kSeconds * (kTStatesPerSecond / kScanLineTStates) / 256 * 256;

// Paced without waiting: the tick moves at every look, the clock is always past due.
class NoWaitHost : public Host {
 public:
  void setGraphicsMode() override {}
  void setTextMode() override {}
  uint16_t readTick() override { return ++tick_; }
  uint64_t readClock() override { return clock_ += 1000000; }
  void pollEvents() override {}
  bool waitForInput() override { return inputScript != nullptr && inputScript->skipToNextEvent(keyStates); }
  void printText(std::string_view) override {}

 private:
  uint16_t tick_ = 0;
  uint64_t clock_ = 0;
};

struct Outcome {
  double seconds = 0;
  std::size_t ringBytes = 0;
  std::size_t ringCount = 0;
  uint16_t eLine = 0;  // the program's end in memory: shows that it loaded
  std::size_t paperBytes = 0;
};

Outcome run(const std::string& rom, const std::string& program, bool rewind, bool printing = false) {
  NoWaitHost host;
  EmulatorOptions options;
  options.romPath = rom;
  options.paced = true;
  options.runForLines = kLines;
  options.snapshot.rewind = rewind;
  std::unique_ptr<KeyScript> script;
  if (printing) {
    options.devices.zxPrinter = true;
    script = std::make_unique<KeyScript>(parseKeyScript("10z\\n20g10\\nr\\n").strokes);
  } else if (!program.empty()) {
    options.programName = program;
    script = std::make_unique<KeyScript>(autoloadStrokes());
  }
  Emulator emulator(host, options, script.get());
  Outcome outcome;
  const auto start = Clock::now();
  emulator.run();
  outcome.seconds = std::chrono::duration<double>(Clock::now() - start).count();
  const uint8_t* m = emulator.machine().cpu.memory.bytes;
  outcome.eLine = static_cast<uint16_t>(m[0x4014] | (m[0x4015] << 8));
  if (const ZxPrinter* printer = emulator.machine().devices().find<ZxPrinter>()) {
    outcome.paperBytes = printer->sheet().size() * sizeof(ZxPrinter::DotLine);
  }
  if (const RewindRing* ring = emulator.rewindRing()) {
    outcome.ringBytes = ring->bytesHeld();
    outcome.ringCount = ring->count();
  }
  return outcome;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string rom = argc > 1 ? argv[1] : std::string(ZX81_SHARED_DIR) + "/roms/Zx81.Rom";
  const std::string program = argc > 2 ? argv[2] : std::string(ZX81_SHARED_DIR) + "/programs/dignut.p";
  for (const std::string& p : {std::string(), program}) {
    Outcome off, on;
    off.seconds = on.seconds = 1e9;
    for (int round = 0; round < 5; ++round) {
      const Outcome a = run(rom, p, false);
      const Outcome b = run(rom, p, true);
      off.seconds = std::min(off.seconds, a.seconds);
      if (b.seconds < on.seconds) on = b;
    }
    const char* what = p.empty() ? "the ROM's prompt" : p.c_str();
    std::printf("%s, %llu emulated seconds paced: %.1f ms without the ring, %.1f ms with it: "
                "+%.2f %% of paced CPU time\n",
                what, static_cast<unsigned long long>(kSeconds), off.seconds * 1e3, on.seconds * 1e3,
                (on.seconds / off.seconds - 1) * 100);
    std::printf("  rewind ring: %zu snapshots (the last %zu s), %.2f MB (%.1f KB each); E_LINE 0x%04X\n",
                on.ringCount, on.ringCount, on.ringBytes / 1048576.0, on.ringBytes / 1024.0 / std::max<std::size_t>(1, on.ringCount), on.eLine);
  }

  {
    const Outcome off = run(rom, "", false, true);
    const Outcome on = run(rom, "", true, true);
    std::printf("printing COPY over and over, %llu emulated seconds paced: %.1f ms without the ring, %.1f ms "
                "with it\n  rewind ring: %zu snapshots, %.2f MB beside %.1f KB of paper\n",
                static_cast<unsigned long long>(kSeconds), off.seconds * 1e3, on.seconds * 1e3, on.ringCount,
                on.ringBytes / 1048576.0, on.paperBytes / 1024.0);
  }

  // One snapshot taken and restored, on its own.
  NoWaitHost host;
  EmulatorOptions options;
  options.romPath = rom;
  options.runForLines = 10 * (kTStatesPerSecond / kScanLineTStates);
  Emulator emulator(host, options);
  emulator.run();
  constexpr int kTimes = 200;
  std::vector<uint8_t> bytes;
  auto start = Clock::now();
  for (int i = 0; i < kTimes; ++i) bytes = emulator.takeSnapshot(false);
  const double take = std::chrono::duration<double>(Clock::now() - start).count() / kTimes;
  SnapshotFile file;
  std::string error;
  start = Clock::now();
  for (int i = 0; i < kTimes; ++i) {
    decodeSnapshot(bytes.data(), bytes.size(), file, error);
    emulator.restoreSnapshot(file, error);
  }
  const double restore = std::chrono::duration<double>(Clock::now() - start).count() / kTimes;
  std::printf("one snapshot: %zu bytes, taken in %.3f ms, restored in %.3f ms\n", bytes.size(), take * 1e3,
              restore * 1e3);
  return 0;
}
