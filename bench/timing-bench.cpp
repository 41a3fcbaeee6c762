// Emulated time against the real ZX81's, and the paced host against the wall clock, in
// one run:
//   - frames per emulated second (FRAMES at 0x4034 counts down once a frame) at the SLOW
//     and FAST prompts, in a SLOW BASIC loop and in PAUSE, with the text-row trap and
//     line by line;
//   - how long PAUSE 250 lasts, and a published stopwatch program in SLOW and FAST mode;
//   - the paced headless host over 10 s of host time: scan lines per second, pictures
//     shown per second with the largest gap between two, and the processor time it used;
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

#include "host/HeadlessHost.h"
#include "shell/Emulator.h"
#include "shell/KeyScript.h"

using namespace zx81;

namespace {

constexpr uint16_t kFrames = 0x4034;
constexpr uint16_t kPpc = 0x4007;          // the line the program is running
constexpr uint16_t kCommandDone = 0x04CC;  // where the ROM goes once a command has ended
constexpr double kRealStopwatchSlow = 36.7;

// The emulator, headless, with a script typed from start-up.
class Session {
 public:
  Session(const std::string& rom, const std::string& typed, bool trap, bool paced = false) {
    const KeyScriptParse parse = parseKeyScript(typed);
    if (!parse.error.empty()) {
      std::fprintf(stderr, "timing-bench: bad key script: %s\n", parse.error.c_str());
      std::exit(1);
    }
    script_ = std::make_unique<KeyScript>(parse.strokes);
    options_.romPath = rom;
    options_.paced = paced;
    emulator_ = std::make_unique<Emulator>(host, options_, script_.get());
    emulator_->startUp();
    if (machine().romBytesRead != 8192) {
      std::fprintf(stderr, "timing-bench: cannot read an 8 KB ROM from %s\n", rom.c_str());
      std::exit(1);
    }
    machine().textRowTrapEnabled = trap;
  }

  Zx81Machine& machine() { return emulator_->machine(); }
  uint16_t word(uint16_t a) {
    return static_cast<uint16_t>(machine().cpu.memory.bytes[a] | (machine().cpu.memory.bytes[a + 1] << 8));
  }

  // One scan line as the main loop runs it; watch sees the PC before every step.
  template <class Watch>
  void scanLine(Watch&& watch) {
    Zx81Machine& m = machine();
    while (m.cpu.tStateCounter < 208) {
      watch(m.cpu.regs.PC);
      m.runInstruction();
    }
    m.finishScanLine();
    if ((m.state.scanLineCounter & 255) == 0) emulator_->atBlockPoint();
  }
  void lines(uint64_t n) {
    for (uint64_t i = 0; i < n; ++i) scanLine([](uint16_t) {});
  }
  void untilTyped(double settleSeconds) {
    while (!script_->finished()) lines(256);
    lines(static_cast<uint64_t>(settleSeconds * kScanLinesPerSecond));
  }

  // FRAMES counted down per emulated second over the next few seconds.
  double framesPerSecond(double seconds = 8) {
    uint16_t last = word(kFrames);
    uint64_t counted = 0;
    for (uint64_t i = 0; i < static_cast<uint64_t>(seconds * kScanLinesPerSecond); ++i) {
      lines(1);
      if (word(kFrames) != last) ++counted;
      last = word(kFrames);
    }
    return static_cast<double>(counted) / seconds;
  }

  // After the script has typed RUN's NEWLINE: emulated seconds from the start of the
  // program's first line to the end of the command; -1 when it does not end in time.
  double timeProgram(uint16_t firstLine) {
    bool running = false;
    bool done = false;
    uint64_t started = 0;
    uint64_t line = 0;
    for (; line < 200 * kScanLinesPerSecond && !done; ++line) {
      scanLine([&](uint16_t pc) { done = done || (running && pc == kCommandDone); });
      if (!running && word(kPpc) == firstLine) {
        running = true;
        started = line;
      }
    }
    return done ? static_cast<double>(line - started) / kScanLinesPerSecond : -1;
  }

  HeadlessHost host;

 private:
  EmulatorOptions options_;
  std::unique_ptr<KeyScript> script_;
  std::unique_ptr<Emulator> emulator_;
};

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
    while (m.cpu.tStateCounter < 208) m.runInstruction();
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
  std::printf("\nframes per emulated second (a real PAL ZX81: 50; 310 lines of 208 T-states: %.1f)\n",
              kScanLinesPerSecond / 310.0);
  std::printf("  %-18s %10s %14s %8s\n", "case", "with trap", "line by line", "ratio");
  for (const RateCase& c : cases) {
    double rate[2] = {};
    for (const bool trap : {true, false}) {
      Session s(rom, c.typed, trap);
      s.untilTyped(1);
      rate[trap] = s.framesPerSecond();
    }
    std::printf("  %-18s %10.2f %14.2f %8.4f\n", c.name, rate[true], rate[false], rate[true] / rate[false]);
  }

  std::printf("\nPAUSE 250 (5 s on a real ZX81):");
  for (const bool trap : {true, false}) {
    Session s(rom, "10m250\\n20{shift+a}\\nr\\n", trap);  // 10 PAUSE 250 / 20 STOP / RUN
    std::printf(" %.3f s %s", s.timeProgram(10), trap ? "with trap," : "line by line\n");
  }

  // 10 FOR A=1 TO 100 / 20 PRINT A; / 30 NEXT A, by a published stopwatch timing 36.7 s in
  // SLOW mode and a little over 10 s in FAST mode on a real ZX81.
  const char* counting = "10fa=1{shift+4}100\\n20pa;\\n30na\\n";
  Session slow(rom, std::string(counting) + "r\\n", true);
  const double slowSeconds = slow.timeProgram(10);
  Session fast(rom, std::string("{shift+f}\\n") + counting + "r\\n", true);
  const double fastSeconds = fast.timeProgram(10);
  std::printf("counting to 100: SLOW %.1f s (real ZX81 %.1f s: %+.1f %%), FAST %.1f s (real: a little over 10 s)\n",
              slowSeconds, kRealStopwatchSlow, 100 * (slowSeconds / kRealStopwatchSlow - 1), fastSeconds);

  // Paced, at the SLOW prompt, for 10 s of host time after a second to settle.
  Session paced(rom, "", true, true);
  const auto clock = [] { return std::chrono::steady_clock::now(); };
  const auto settle = clock();
  while (clock() - settle < std::chrono::seconds(1)) paced.lines(256);
  paced.host.shown = {};
  const uint32_t firstLine = paced.machine().state.scanLineCounter;
  const double firstCpu = processorSeconds();
  const auto start = clock();
  while (clock() - start < std::chrono::seconds(10)) paced.lines(256);
  const double wall = std::chrono::duration<double>(clock() - start).count();
  const double cpu = processorSeconds() - firstCpu;
  const double linesPerSecond = (paced.machine().state.scanLineCounter - firstLine) / wall;
  const HeadlessHost::ShownPictures& shown = paced.host.shown;
  std::printf("\npaced, headless, SLOW prompt, %.1f s of host time:\n", wall);
  std::printf("  %.0f scan lines per real second (%.4f x the ZX81's 15,625)\n", linesPerSecond,
              linesPerSecond / kScanLinesPerSecond);
  std::printf("  %.2f pictures shown per real second, largest gap between two %.1f ms (a frame: %.2f ms)\n",
              static_cast<double>(shown.count) / wall, static_cast<double>(shown.largestGap) / 1000.0,
              310 * 0.064);
  std::printf("  processor time %.2f s: %.1f %% of a core\n", cpu, 100 * cpu / wall);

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
  return slowSeconds > 0 && fastSeconds > 0 ? 0 : 1;
}
