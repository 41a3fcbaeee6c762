// The cost of sound: the whole emulator, headless and unpaced, with the ZonX board fitted
// and its samples recorded, against the same run with no sound at all, in one process.
// Two cases: the ROM idle at its prompt (nothing writes the chip), and a program writing
// all the chip's registers 50 times a second. Each runs a fixed stretch of emulated time
// several times, alternating the two set-ups; the best of each counts.
//
//   sound-bench [ROM]

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "bench/TypedSession.h"

using namespace zx81;
using Clock = std::chrono::steady_clock;

namespace {

constexpr double kStretchSeconds = 30;
constexpr int kRounds = 5;

double runOnce(const std::string& rom, bool sound, bool record, const std::vector<uint8_t>* program,
               std::size_t& recorded) {
  EmulatorOptions options;
  options.devices.sound = sound ? SoundBoards{true, false, false, false} : SoundBoards{false, false, false, false};
  const std::string wav = (std::filesystem::temp_directory_path() / "zx81-sound-bench.wav").string();
  if (record) options.recordSoundPath = wav;
  TypedSession session(rom, "", true, options);
  Zx81Machine& m = session.machine();
  session.run(3 * kScanLinesPerSecond);  // the ROM has started and waits at its prompt
  if (program != nullptr) {
    std::memcpy(m.cpu.memory.bytes + 0x7000, program->data(), program->size());
    m.cpu.regs.PC = 0x7000;
  }
  const auto start = Clock::now();
  session.run(static_cast<uint64_t>(kStretchSeconds * kScanLinesPerSecond));
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  recorded = session.emulator().soundOutput().recording().samples();
  std::filesystem::remove(wav);
  return seconds;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string rom = argc > 1 ? argv[1] : std::string(ZX81_SHARED_DIR) + "/roms/Zx81.Rom";
  std::ifstream in(ZX81_CHIP50HZ, std::ios::binary);
  const std::vector<uint8_t> program{std::istreambuf_iterator<char>(in), {}};
  if (program.empty()) {
    std::fprintf(stderr, "sound-bench: cannot read %s\n", ZX81_CHIP50HZ);
    return 1;
  }
  std::printf("sound-bench: %g emulated seconds a run, best of %d\n", kStretchSeconds, kRounds);
  bool ok = true;
  for (const bool writing : {false, true}) {
    double off = 1e30, on = 1e30, recording = 1e30;
    std::size_t recorded = 0, ignored = 0;
    for (int round = 0; round < kRounds; ++round) {
      off = std::min(off, runOnce(rom, false, false, writing ? &program : nullptr, ignored));
      on = std::min(on, runOnce(rom, true, false, writing ? &program : nullptr, ignored));
      recording = std::min(recording, runOnce(rom, true, true, writing ? &program : nullptr, recorded));
    }
    const double limit = writing ? 1.15 : 1.03;
    const double ratio = on / off;
    std::printf("%s\n  sound off %7.1fx real time; zonx fitted %7.1fx: %.3f of the time (limit "
                "%.2f)%s;\n  zonx recorded (%zu samples) %7.1fx: %.3f of the time\n",
                writing ? "a program writing the chip at 50 Hz:" : "the ROM idle, nothing writing the chip:",
                kStretchSeconds / off, kStretchSeconds / on, ratio, limit,
                ratio <= limit ? "" : "  OVER", recorded, kStretchSeconds / recording, recording / off);
    ok = ok && ratio <= limit && recorded > 0;
  }
  return ok ? 0 : 1;
}
