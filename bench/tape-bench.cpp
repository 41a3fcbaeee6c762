// Tapes at their two speeds.
//
// Instant: the whole of what LOAD "" does with a 16 KB program on a tape file (read the file,
// turn it into levels, decode the ROM's encoding, put the bytes in memory), for a TZX and a
// WAV file, against reading the same program from its program file, in the same run.
//
// Real time: host seconds per emulated second while the ROM's own LOAD reads the program
// from a WAV file, against the same machine running a BASIC loop in FAST mode without a tape.
//
//   tape-bench [ROM]

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench/TypedSession.h"
#include "host/HeadlessHost.h"
#include "host/SafeFiles.h"
#include "machine/tape/Zx81TapeEncoding.h"
#include "machine/tape/formats/TapeFiles.h"
#include "shell/Emulator.h"
#include "shell/KeyScript.h"

using namespace zx81;
using Clock = std::chrono::steady_clock;

namespace {

constexpr std::size_t kProgramBytes = 16 * 1024;
constexpr int kInstantRounds = 7;
constexpr double kRealTimeSeconds = 60;
// The peer: FAST, then 5 LET I=0 / 10 PRINT AT 0,0;I / 20 LET I=I+1 / 30 GOTO 10 and RUN,
// the processor running BASIC flat out.
constexpr const char* kFastLoop = "{shift+f}\\n5li=0\\n10p{shift+enter}c0,0;i\\n20li=i+1\\n30g10\\nr\\n";

double seconds(Clock::time_point since) {
  return std::chrono::duration<double>(Clock::now() - since).count();
}

// A 16 KB program: a real one at the start, its E_LINE moved to the end.
std::vector<uint8_t> bigProgram() {
  std::vector<uint8_t> bytes(kProgramBytes, 0);
  std::vector<uint8_t> dig(8192);
  const ReadOutcome read = readRegularFile(
      FileLocation::userPath(std::string(ZX81_SHARED_DIR) + "/programs/dignut.p"), dig.data(), dig.size());
  std::copy_n(dig.begin(), std::min<std::size_t>(read.bytes, bytes.size()), bytes.begin());
  for (std::size_t i = read.bytes; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 131 + 7);
  const uint16_t eLine = static_cast<uint16_t>(0x4009 + kProgramBytes);
  bytes[11] = static_cast<uint8_t>(eLine);
  bytes[12] = static_cast<uint8_t>(eLine >> 8);
  return bytes;
}

std::string record(const std::string& path, const std::vector<uint8_t>& program) {
  std::filesystem::remove(path);
  std::string error;
  auto recorder = openTapeRecorder(path, error);
  if (!recorder || !recorder->record(zx81NameOf("BIG"), program.data(), program.size(), error)) {
    std::fprintf(stderr, "tape-bench: %s\n", error.c_str());
    std::exit(1);
  }
  return path;
}

// LOAD "" at once from a tape file, as the machine does it; returns the bytes stored.
std::size_t instantFromTape(const std::string& path, uint8_t* memory) {
  Tape tape;
  std::string error;
  Zx81Recording recording;
  if (!readTapeFile(path, tape, error) || !decodeZx81Recording(tape, 0, recording) ||
      recording.kind != Zx81Recording::Kind::Program) {
    std::fprintf(stderr, "tape-bench: %s does not load: %s\n", path.c_str(), error.c_str());
    std::exit(1);
  }
  const std::size_t count = zx81LoadLength(recording.bytes, 0x4400);
  std::memcpy(memory + 0x4009, recording.bytes.data(), count);
  return count;
}

std::size_t instantFromFile(const std::string& path, uint8_t* memory) {
  return readRegularFile(FileLocation::userPath(path), memory + 0x4009, 0x10000 - 0x4009).bytes;
}

template <class Load>
double best(Load load) {
  double fastest = 1e30;
  for (int round = 0; round < kInstantRounds; ++round) {
    const auto start = Clock::now();
    load();
    fastest = std::min(fastest, seconds(start));
  }
  return fastest;
}

// The emulator, headless and unpaced, with LOAD "" typed (or only FAST), run for a stretch of
// emulated time once the keys are in; host seconds per emulated second.
double realTimeCost(const std::string& rom, const std::string& program, const char* keys,
                    bool expectPlaying) {
  EmulatorOptions options;
  options.realTimeTape = true;
  if (!program.empty()) options.programName = program;
  TypedSession session(rom, keys, true, options);
  Zx81Machine& m = session.machine();
  while (!session.typingDone()) session.run(256);
  session.run(2 * kScanLinesPerSecond);
  const auto start = Clock::now();
  session.run(static_cast<uint64_t>(kRealTimeSeconds * kScanLinesPerSecond));
  const double took = seconds(start);
  if (m.tapeDeck.playing() != expectPlaying) {
    std::fprintf(stderr, "tape-bench: the tape is %s; the figure means nothing\n",
                 expectPlaying ? "not playing" : "playing");
    std::exit(1);
  }
  return took / kRealTimeSeconds;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string rom = argc > 1 ? argv[1] : std::string(ZX81_SHARED_DIR) + "/roms/Zx81.Rom";
  const std::string dir = (std::filesystem::temp_directory_path() / "zx81-tape-bench-").string();
  const std::vector<uint8_t> program = bigProgram();
  const std::string pFile = dir + "big.p";
  if (!replaceRegularFile(FileLocation::userPath(pFile), program.data(), program.size()).ok) {
    std::fprintf(stderr, "tape-bench: cannot write %s\n", pFile.c_str());
    return 1;
  }
  const std::string tzx = record(dir + "big.tzx", program);
  const std::string wav = record(dir + "big.wav", program);
  std::vector<uint8_t> memory(0x10000);

  std::printf("tape-bench: a %zu-byte program, best of %d rounds\n", program.size(), kInstantRounds);
  const double fromFile = best([&] { instantFromFile(pFile, memory.data()); });
  const double fromTzx = best([&] { instantFromTape(tzx, memory.data()); });
  const double fromWav = best([&] { instantFromTape(wav, memory.data()); });
  std::printf("  instant LOAD from the program file: %9.3f ms\n", fromFile * 1e3);
  std::printf("  instant LOAD from TZX (%7zu KB): %9.3f ms  (%6.0f x the program file)\n",
              static_cast<std::size_t>(std::filesystem::file_size(tzx) / 1024), fromTzx * 1e3, fromTzx / fromFile);
  std::printf("  instant LOAD from WAV (%7zu KB): %9.3f ms  (%6.0f x the program file)\n",
              static_cast<std::size_t>(std::filesystem::file_size(wav) / 1024), fromWav * 1e3, fromWav / fromFile);


  std::printf("real-time LOAD, host ms per emulated second, over %.0f emulated seconds:\n",
              kRealTimeSeconds);
  const double loading = realTimeCost(rom, wav, "j\"\"\\n", true);
  const double running = realTimeCost(rom, "", kFastLoop, false);
  std::printf("  ROM's LOAD reading the WAV   : %7.3f ms  (%5.0f x real time)\n", loading * 1e3, 1 / loading);
  std::printf("  FAST BASIC loop, no tape     : %7.3f ms  (%5.0f x real time)\n", running * 1e3, 1 / running);
  std::printf("  ratio loading / BASIC loop   : %7.2f\n", loading / running);
  for (const std::string& f : {pFile, tzx, wav}) std::filesystem::remove(f);
  return 0;
}
