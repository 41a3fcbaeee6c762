// The emulator, headless and unpaced, with and without the ZX Printer: a BASIC counter
// loop in FAST mode on the bare machine and with the printer fitted but idle (what the
// printer costs a program that does not print), and a COPY loop that keeps it printing
// (the belt and encoder brought up to date at every port access). Each case runs a fixed
// stretch of emulated time several times; the best counts. No paper file is written.
//
//   printer-bench [ROM]

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "bench/TypedSession.h"
#include "machine/devices/printer/ZxPrinter.h"

using namespace zx81;
using Clock = std::chrono::steady_clock;

namespace {

constexpr double kStretchSeconds = 30;
constexpr uint64_t kStretchLines = static_cast<uint64_t>(kStretchSeconds * kScanLinesPerSecond);
constexpr uint64_t kSettleLines = 3 * kScanLinesPerSecond;
constexpr int kRounds = 3;

// 5 LET I=0 / 10 PRINT AT 0,0;I / 20 LET I=I+1 / 30 GOTO 10, in FAST mode.
constexpr const char* kCounterLoop = "{shift+f}\n5li=0\n10p{shift+enter}c0,0;i\n20li=i+1\n30g10\nr\n";
// 10 PRINT "PRINTER" / 20 COPY / 30 GOTO 20.
constexpr const char* kCopyLoop = "10p\"printer\"\n20z\n30g20\nr\n";

struct Outcome {
  double seconds = 1e30;  // the best round's host time
  uint64_t dotLines = 0;  // printed in that round
};

Outcome measure(const std::string& rom, const char* keys, bool printer) {
  Outcome best;
  for (int round = 0; round < kRounds; ++round) {
    EmulatorOptions options;
    options.devices.zxPrinter = printer;
    TypedSession session(rom, keys, true, options);
    Zx81Machine& m = session.machine();
    while (!session.typingDone()) session.run(256);
    session.run(kSettleLines);
    const ZxPrinter* device = m.devices().find<ZxPrinter>();
    const std::size_t before = device ? device->sheet().size() : 0;
    const auto start = Clock::now();
    session.run(kStretchLines);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    if (seconds < best.seconds) {
      best.seconds = seconds;
      best.dotLines = device ? device->sheet().size() - before : 0;
    }
  }
  return best;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string rom = argc > 1 ? argv[1] : std::string(ZX81_SHARED_DIR) + "/roms/Zx81.Rom";
  const Outcome bare = measure(rom, kCounterLoop, false);
  const Outcome idle = measure(rom, kCounterLoop, true);
  const Outcome copying = measure(rom, kCopyLoop, true);
  const auto speed = [](const Outcome& o) { return kStretchSeconds / o.seconds; };
  std::printf("FAST counter loop, no printer      : %8.1f x real time\n", speed(bare));
  std::printf("FAST counter loop, printer idle    : %8.1f x real time (%.2f of the bare machine's speed)\n",
              speed(idle), speed(idle) / speed(bare));
  std::printf("COPY loop, printing                : %8.1f x real time (%.2f of the bare counter loop's), "
              "%llu dot lines in %.0f emulated s (%.1f a second; a pass at full speed is 29.5 ms, 33.9 a second)\n",
              speed(copying), speed(copying) / speed(bare),
              static_cast<unsigned long long>(copying.dotLines), kStretchSeconds,
              copying.dotLines / kStretchSeconds);
  return 0;
}
