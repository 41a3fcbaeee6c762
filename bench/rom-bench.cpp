// The whole emulator, headless and unpaced, running the ZX81 ROM with a BASIC loop typed
// in through the keyboard matrix: in SLOW mode (picture on, so display generation and the
// text-row trap are part of every frame), in FAST mode (no picture while the program runs)
// and idle at the FAST-mode prompt (the ROM draws frame after frame while it waits for a
// key). Each case runs a fixed stretch of emulated time several times; the best counts.
// The FAST loop runs once more with 1K of RAM, where every write above 0x3FFF lands in all
// the copies of the kilobyte, and is set against the 16K run. The SLOW loop runs once more
// with the Chroma 81 fitted and its colour on (mode 0, as a coloured game has it), set
// against a plain SLOW run that takes turns with it, in processor time.
//
//   rom-bench [ROM [slow|fast|idle|fast1k|fastfull|slowchroma]]
//                                               (a second argument runs only that case)

#include <algorithm>
#include <chrono>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <utility>
#include <string>
#include <vector>

#include "host/HeadlessHost.h"
#include "shell/Emulator.h"
#include "shell/KeyScript.h"

using namespace zx81;
using Clock = std::chrono::steady_clock;

namespace {

constexpr double kStretchSeconds = 60;
constexpr uint64_t kStretchLines = static_cast<uint64_t>(kStretchSeconds * kScanLinesPerSecond);
constexpr int kRounds = 5;
// After the last key of the script: RUN's NEWLINE has been taken and the program is going.
constexpr uint64_t kSettleLines = 3 * kScanLinesPerSecond;

// 5 LET I=0 / 10 PRINT AT 0,0;I / 20 LET I=I+1 / 30 GOTO 10, then RUN. AT is C in function
// mode (SHIFT NEWLINE). The counter stays on the top line of the display file.
constexpr const char* kCounterLoop = "5li=0\n10p{shift+enter}c0,0;i\n20li=i+1\n30g10\nr\n";
constexpr const char* kFast = "{shift+f}\n";

constexpr uint16_t kDFile = 0x400C;
constexpr uint16_t kFrames = 0x4034;  // counted down once a frame by the ROM's display routine

enum class Check { Counter, Frames };

struct Case {
  const char* key;
  const char* name;
  std::string script;
  Check check;
  int ramKilobytes = 16;
  CpuMode cpuMode = CpuMode::Strict;
  bool chroma = false;  // the Chroma 81 fitted, colour on in mode 0
};

struct Result {
  double bestSeconds = 1e30;
  double bestCpuSeconds = 1e30;  // the processor time of this thread alone
  double firstValue = 0;
  double lastValue = 0;
  double framesPerSecond = 0;
  bool ok = true;
};

uint16_t word(const Zx81Machine& m, uint16_t address) {
  return static_cast<uint16_t>(m.cpu.memory.bytes[address] | (m.cpu.memory.bytes[address + 1] << 8));
}

// The top text line of the display file as ASCII (the byte at D_FILE is its opening NEWLINE).
std::string topLine(const Zx81Machine& m) {
  std::string text;
  uint32_t a = word(m, kDFile) + 1u;
  for (; a < 0x8000 && text.size() < 33 && m.cpu.memory.bytes[a] != 0x76; ++a) {
    text += CharToAsciiTable[m.cpu.memory.bytes[a] & 0x3F];
  }
  return text;
}

// The counter the loop prints; -1 when the top line holds no number.
double counterValue(const Zx81Machine& m) {
  const std::string line = topLine(m);
  char* end = nullptr;
  const double value = std::strtod(line.c_str(), &end);
  return end == line.c_str() ? -1 : value;
}

class Runner {
 public:
  Runner(const std::string& rom, const std::string& text, int ramKilobytes, CpuMode cpuMode,
         bool chroma)
      : script_(strokes(text)) {
    options_.romPath = rom;
    options_.ramKilobytes = ramKilobytes;
    options_.cpuMode = cpuMode;
    options_.devices.chroma81 = chroma;
    emulator_ = std::make_unique<Emulator>(host_, options_, &script_);
    emulator_->startUp();
    if (emulator_->machine().romBytesRead != 8192) {
      std::fprintf(stderr, "rom-bench: cannot read an 8 KB ROM from %s\n", rom.c_str());
      std::exit(1);
    }
  }

  // Main-loop steps as mainLoop has them, for a given number of scan lines.
  void run(uint64_t lines) {
    Zx81Machine& m = emulator_->machine();
    for (uint64_t i = 0; i < lines; ++i) {
      emulator_->runScanLine();
      if ((m.state.scanLineCounter & 255) == 0) {
        // The unpaced pacing step about to clear framesSeen: keep its count.
        if (m.state.pacingCounter <= 1) framesCleared_ += m.state.framesSeen;
        emulator_->atBlockPoint();
      }
    }
  }

  void runUntilScriptDone() {
    while (!script_.finished()) run(256);
    run(kSettleLines);
  }

  Zx81Machine& machine() { return emulator_->machine(); }
  // Frames ended (vertical syncs of 3 lines or more) since start-up.
  uint64_t framesEnded() { return framesCleared_ + machine().state.framesSeen; }

 private:
  static std::vector<KeyStroke> strokes(const std::string& text) {
    KeyScriptParse parse = parseKeyScript(text);
    if (!parse.error.empty()) {
      std::fprintf(stderr, "rom-bench: bad key script: %s\n", parse.error.c_str());
      std::exit(1);
    }
    return parse.strokes;
  }

  HeadlessHost host_;
  EmulatorOptions options_;
  KeyScript script_;
  std::unique_ptr<Emulator> emulator_;
  uint64_t framesCleared_ = 0;
};

double observe(const Zx81Machine& m, Check check) {
  return check == Check::Counter ? counterValue(m) : word(m, kFrames);
}

double threadCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// One case's runner and figures, a round at a time, so that two cases can take turns.
class Measurement {
 public:
  Measurement(const std::string& rom, const Case& c)
      : case_(c), runner_(rom, c.script, c.ramKilobytes, c.cpuMode, c.chroma) {
    runner_.runUntilScriptDone();
    if (c.chroma) {
      // What a coloured program's OUT does: colour on, mode 0, a border; a colour table
      // with a different ink and paper for each character.
      Zx81Machine& m = runner_.machine();
      for (uint32_t k = 0; k < 1024; ++k) m.cpu.memory.bytes[0xC000 + k] = static_cast<uint8_t>(0x70 + (k >> 3));
      m.writePort(0x7FEF, 0x26);
    }
    result_.firstValue = observe(runner_.machine(), c.check);
    before_ = result_.firstValue;
    framesBefore_ = runner_.framesEnded();
  }

  void round() {
    const auto start = Clock::now();
    const double cpuStart = threadCpuSeconds();
    runner_.run(kStretchLines);
    result_.bestCpuSeconds = std::min(result_.bestCpuSeconds, threadCpuSeconds() - cpuStart);
    result_.bestSeconds = std::min(result_.bestSeconds, std::chrono::duration<double>(Clock::now() - start).count());
    const double after = observe(runner_.machine(), case_.check);
    // The counter only grows; FRAMES counts down and wraps, so any change will do.
    const bool moved = case_.check == Check::Counter ? before_ >= 0 && after > before_ : after != before_;
    if (!moved) {
      std::fprintf(stderr, "rom-bench: %s: the program is not running (top line \"%s\")\n", case_.name,
                   topLine(runner_.machine()).c_str());
      result_.ok = false;
    }
    before_ = after;
    ++rounds_;
  }

  Result result() {
    result_.lastValue = before_;
    result_.framesPerSecond =
        static_cast<double>(runner_.framesEnded() - framesBefore_) / (rounds_ * kStretchSeconds);
    return result_;
  }

 private:
  const Case& case_;
  Runner runner_;
  Result result_;
  double before_ = 0;
  uint64_t framesBefore_ = 0;
  int rounds_ = 0;
};

Result measure(const std::string& rom, const Case& c) {
  Measurement m(rom, c);
  for (int round = 0; round < kRounds; ++round) m.round();
  return m.result();
}

// Two cases whose ratio is the figure, taking turns round by round so that the load of
// the machine falls on both alike; the first's result and the second's.
std::pair<Result, Result> measurePair(const std::string& rom, const Case& a, const Case& b) {
  Measurement first(rom, a);
  Measurement second(rom, b);
  for (int round = 0; round < kRounds; ++round) {
    first.round();
    second.round();
  }
  return {first.result(), second.result()};
}

}  // namespace

int main(int argc, char** argv) {
  const std::string rom = argc > 1 ? argv[1] : std::string(ZX81_SHARED_DIR) + "/roms/Zx81.Rom";
  const Case cases[] = {
      {"slow", "SLOW, counter loop", kCounterLoop, Check::Counter},
      {"fast", "FAST, counter loop", std::string(kFast) + kCounterLoop, Check::Counter},
      {"idle", "FAST, idle at prompt", kFast, Check::Frames},
      {"fast1k", "FAST, counter loop, 1K", std::string(kFast) + kCounterLoop, Check::Counter, 1},
      {"fastfull", "FAST, loop, --cpu full", std::string(kFast) + kCounterLoop, Check::Counter, 16,
       CpuMode::Full},
      {"slowchroma", "SLOW, loop, --chroma on", kCounterLoop, Check::Counter, 16, CpuMode::Strict, true},
  };
  std::printf("rom-bench: %s, %d rounds of %.0f emulated seconds each, best round\n", rom.c_str(),
              kRounds, kStretchSeconds);
  bool ok = true;
  const std::string only = argc > 2 ? argv[2] : "";
  double fast16kSeconds = 0;
  double slowCpuSeconds = 0;
  for (const Case& c : cases) {
    if (!only.empty() && only != c.key) continue;
    Result r;
    if (c.chroma) {
      // Against the plain SLOW run measured beside it.
      const auto pair = measurePair(rom, cases[0], c);
      slowCpuSeconds = pair.first.bestCpuSeconds;
      r = pair.second;
    } else {
      r = measure(rom, c);
    }
    if (std::string(c.key) == "fast") fast16kSeconds = r.bestSeconds;
    ok = ok && r.ok;
    std::printf("  %-22s: %7.1f x real time, %5.0f frames per emulated second", c.name,
                kStretchSeconds / r.bestSeconds, r.framesPerSecond);
    if (c.chroma && slowCpuSeconds > 0) {
      // Processor time, so that the load of other programs on the machine does not count.
      std::printf("  (I from %.0f to %.0f; %.2f of the speed without it, in processor time, the two taking turns)\n",
                  r.firstValue, r.lastValue, slowCpuSeconds / r.bestCpuSeconds);
    } else if (c.cpuMode != CpuMode::Strict && fast16kSeconds > 0) {
      std::printf("  (I from %.0f to %.0f; %.2f of the strict mode's speed)\n", r.firstValue,
                  r.lastValue, fast16kSeconds / r.bestSeconds);
    } else if (c.ramKilobytes != 16 && fast16kSeconds > 0) {
      std::printf("  (I from %.0f to %.0f; %.2f of the 16K speed)\n", r.firstValue, r.lastValue,
                  fast16kSeconds / r.bestSeconds);
    } else if (c.check == Check::Counter) {
      std::printf("  (I from %.0f to %.0f)\n", r.firstValue, r.lastValue);
    } else {
      std::printf("  (FRAMES from %.0f to %.0f)\n", r.firstValue, r.lastValue);
    }
  }
  if (!ok) std::fprintf(stderr, "rom-bench: a case did not run as it should; its figure means nothing\n");
  return ok ? 0 : 1;
}
