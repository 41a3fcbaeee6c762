// Emulated time against the real ZX81's, and the paced host against the wall clock, in
// one run:
//   - frames per emulated second (FRAMES at 0x4034 counts down once a frame) at the SLOW
//     and FAST prompts, in a SLOW BASIC loop and in PAUSE, with the text-row trap and
//     line by line, for the PAL and the 60 Hz standard;
//   - how long PAUSE lasts, the eight classic BASIC benchmarks and a published stopwatch
//     program in SLOW and FAST mode against the real machine's times;
//   - the paced headless host over 5 s of host time, for both standards: scan lines per
//     second, pictures shown per second with the largest gap between two, and the
//     processor time it used;
//   - the host time of 10 emulated seconds of a display line that runs through all memory
//     with interrupts off, against 10 s of the ROM at its SLOW prompt.
//
//   timing-bench [ROM]

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "bench/ClassicBasicBenchmarks.h"
#include "bench/TypedSession.h"
#include "host/HeadlessHost.h"
#include "shell/Emulator.h"
#include "shell/KeyScript.h"

using namespace zx81;

namespace {

constexpr double kRealStopwatchSlow = 36.7;

using Session = TypedSession;

// A machine without a ROM: DI; JP 0x8004 at 0x0000 and character codes (zeros) everywhere
// else, so every display line runs through 32 K of memory and wraps back to 0x0000.
class ThroughMemory : public MachineHooks {
 public:
  ThroughMemory() : machine(keys, *this) {
    machine.romPath = "/nonexistent/zx81-no-rom";
    machine.resetMachine();
    std::memset(machine.cpu.memory.bytes, 0, 0x8000);
    const uint8_t program[] = {0xF3, 0xC3, 0x04, 0x80};
    std::memcpy(machine.cpu.memory.bytes, program, sizeof program);
  }
  void presentFrame() override {}
  void illegalInstruction() override { std::exit(1); }

  KeyStateTable keys{};
  Zx81Machine machine;
};

double hostSecondsFor(uint64_t lines, Zx81Machine& m) {
  const auto start = std::chrono::steady_clock::now();
  for (uint64_t i = 0; i < lines; ++i) {
    while (m.cpu.tStateCounter < kScanLineTStates) m.runInstruction();
    m.finishScanLine();
  }
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double processorSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string rom = argc > 1 ? argv[1] : std::string(ZX81_SHARED_DIR) + "/roms/Zx81.Rom";
  std::printf("timing-bench: %s\n", rom.c_str());

  struct Standard {
    const char* name;
    TvStandard tv;
    int lines;       // a frame's scan lines with the ROM's MARGIN for the standard
    double realRate;  // a real ZX81's frames a second (PAL measured; 262 lines of 207)
    int pause5s;     // PAUSE n for 5 s
  };
  const Standard standards[] = {{"PAL", TvStandard::Pal, 310, 50.65, 250}, {"60 Hz", TvStandard::Ntsc, 262, 59.93, 300}};
  const auto optionsFor = [](TvStandard tv, bool paced = false) {
    EmulatorOptions o;
    o.tv = tv;
    o.paced = paced;
    return o;
  };

  struct RateCase {
    const char* name;
    const char* typed;
  };
  const RateCase cases[] = {
      {"SLOW prompt", ""},
      {"FAST prompt", "{shift+f}\\n"},
      {"SLOW BASIC loop", "10la=a+1\\n20g10\\nr\\n"},  // 10 LET A=A+1 / 20 GOTO 10 / RUN
      {"PAUSE 4000", "10m4000\\nr\\n"},
  };
  for (const Standard& tv : standards) {
    Session probe(rom, "", true, optionsFor(tv.tv));
    probe.lines(2 * kScanLinesPerSecond);
    std::printf("\n%s: frames per emulated second (a real ZX81: %.2f; %d lines of %d T-states: %.2f), "
                "MARGIN %u\n",
                tv.name, tv.realRate, tv.lines, kScanLineTStates, kExactScanLinesPerSecond / tv.lines,
                probe.machine().cpu.memory.bytes[TypedSession::kMargin]);
    std::printf("  %-18s %10s %14s %8s\n", "case", "with trap", "line by line", "ratio");
    for (const RateCase& c : cases) {
      double rate[2] = {};
      for (const bool trap : {true, false}) {
        Session s(rom, c.typed, trap, optionsFor(tv.tv));
        s.untilTyped(1);
        rate[trap] = s.framesPerSecond();
      }
      std::printf("  %-18s %10.2f %14.2f %8.4f\n", c.name, rate[true], rate[false], rate[true] / rate[false]);
    }
    std::printf("  PAUSE %d (5 s on a real ZX81):", tv.pause5s);
    for (const bool trap : {true, false}) {
      // 10 PAUSE n / 20 STOP / RUN
      Session s(rom, "10m" + std::to_string(tv.pause5s) + "\\n20{shift+a}\\nr\\n", trap, optionsFor(tv.tv));
      std::printf(" %.3f s %s", s.timeProgram(10), trap ? "with trap," : "line by line\n");
    }
  }

  // The eight classic benchmarks in both modes against a 1981 review's times.
  std::printf("\nthe classic BASIC benchmarks, PAL, emulated seconds against a real ZX81's:\n");
  std::printf("  %-4s %8s %8s %7s   %8s %8s %7s   %9s\n", "", "SLOW", "real", "ratio", "FAST", "real",
              "ratio", "SLOW/FAST");
  double ratioSum = 0;
  int ratios = 0;
  bool allEnded = true;
  for (const ClassicBasicBenchmark& bm : kClassicBasicBenchmarks) {
    Session slowRun(rom, std::string(bm.keys) + "r\\n");
    const double slowTime = slowRun.timeProgram(10);
    Session fastRun(rom, std::string("{shift+f}\\n") + bm.keys + "r\\n");
    const double fastTime = fastRun.timeProgram(10);
    allEnded = allEnded && slowTime > 0 && fastTime > 0;
    const std::string slowReal = bm.realSlow > 0 ? std::to_string(bm.realSlow).substr(0, 5) : "  -";
    std::printf("  %-4s %8.2f %8s %7s   %8.2f %8.1f %7.3f   %9.3f\n", bm.name, slowTime, slowReal.c_str(),
                bm.realSlow > 0 ? std::to_string(slowTime / bm.realSlow).substr(0, 5).c_str() : "-", fastTime,
                bm.realFast, fastTime / bm.realFast, slowTime / fastTime);
    ratioSum += slowTime / fastTime;
    ++ratios;
  }
  std::printf("  mean SLOW/FAST %.3f (the review's: 3.97)\n", ratioSum / ratios);

  // 10 FOR A=1 TO 100 / 20 PRINT A; / 30 NEXT A, by a magazine's stopwatch 36.7 s in SLOW
  // mode and a little over 10 s in FAST; its SLOW/FAST ratio disagrees with the table's.
  const char* counting = "10fa=1{shift+4}100\\n20pa;\\n30na\\n";
  Session slow(rom, std::string(counting) + "r\\n", true);
  const double slowSeconds = slow.timeProgram(10);
  Session fast(rom, std::string("{shift+f}\\n") + counting + "r\\n", true);
  const double fastSeconds = fast.timeProgram(10);
  std::printf("counting to 100: SLOW %.1f s (a magazine's stopwatch %.1f s: %+.1f %%), FAST %.1f s "
              "(a little over 10 s)\n",
              slowSeconds, kRealStopwatchSlow, 100 * (slowSeconds / kRealStopwatchSlow - 1), fastSeconds);

  // Paced, at the SLOW prompt, for 5 s of host time after a second to settle.
  for (const Standard& tv : standards) {
    Session paced(rom, "", true, optionsFor(tv.tv, true));
    const auto clock = [] { return std::chrono::steady_clock::now(); };
    const auto settle = clock();
    while (clock() - settle < std::chrono::seconds(1)) paced.lines(256);
    paced.host.shown = {};
    const uint32_t firstLine = paced.machine().state.scanLineCounter;
    const double firstCpu = processorSeconds();
    const auto start = clock();
    while (clock() - start < std::chrono::seconds(5)) paced.lines(256);
    const double wall = std::chrono::duration<double>(clock() - start).count();
    const double cpu = processorSeconds() - firstCpu;
    const double linesPerSecond = (paced.machine().state.scanLineCounter - firstLine) / wall;
    const HeadlessHost::ShownPictures& shown = paced.host.shown;
    std::printf("\npaced, headless, %s, SLOW prompt, %.1f s of host time:\n", tv.name, wall);
    std::printf("  %.0f scan lines per real second (%.4f x the ZX81's 15,700.5)\n", linesPerSecond,
                linesPerSecond / kExactScanLinesPerSecond);
    std::printf("  %.2f pictures shown per real second (a real ZX81: %.2f), largest gap between two %.1f ms "
                "(a frame: %.2f ms)\n",
                static_cast<double>(shown.count) / wall, tv.realRate,
                static_cast<double>(shown.largestGap) / 1000.0, tv.lines * kScanLineTStates / 3250.0);
    std::printf("  processor time %.2f s: %.1f %% of a core\n", cpu, 100 * cpu / wall);
  }

  const uint64_t tenSeconds = 10 * kScanLinesPerSecond;
  ThroughMemory through;
  const uint64_t fetchesBefore = through.machine.video.charactersFetched;
  const double throughSeconds = hostSecondsFor(tenSeconds, through.machine);
  Session prompt(rom, "", true);
  prompt.lines(4 * kScanLinesPerSecond);  // at its prompt
  const double promptSeconds = hostSecondsFor(tenSeconds, prompt.machine());
  std::printf("\n10 emulated s of a display line through all memory, interrupts off: %.1f ms of host "
              "time, %.2f M character fetches (%.2f x the ROM's SLOW prompt, %.1f ms)\n",
              1000 * throughSeconds, (through.machine.video.charactersFetched - fetchesBefore) / 1e6,
              throughSeconds / promptSeconds, 1000 * promptSeconds);
  return slowSeconds > 0 && fastSeconds > 0 && allEnded ? 0 : 1;
}
