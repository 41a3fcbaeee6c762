// zx81 --list-tape on tapes of three programs made by the tape encoders, as TZX and as WAV,
// and on a file that is no tape.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ProcessSupport.h"
#include "machine/tape/Zx81TapeEncoding.h"
#include "machine/tape/formats/AudioTape.h"
#include "machine/tape/formats/TzxTape.h"

namespace zx81::testing {
namespace {

struct Program {
  const char* name;
  std::size_t bytes;
};
const Program kPrograms[] = {{"ALPHA", 40}, {"B2", 1}, {"LONGER", 300}};

std::vector<uint8_t> bytesOf(const Program& p) {
  std::vector<uint8_t> bytes(p.bytes);
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 7 + p.bytes);
  return bytes;
}

void write(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                              static_cast<std::streamsize>(bytes.size()));
}

std::string tzxOfThree() {
  std::vector<uint8_t> file = tzxHeader();
  for (const Program& p : kPrograms) {
    const std::vector<uint8_t> bytes = bytesOf(p);
    const auto block = tzxRecordingBlock(zx81NameOf(p.name), bytes.data(), bytes.size(), 1000);
    file.insert(file.end(), block.begin(), block.end());
  }
  const std::string path = tempPath("three.tzx");
  write(path, file);
  return path;
}

std::string wavOfThree() {
  Tape tape;
  for (const Program& p : kPrograms) {
    const std::vector<uint8_t> bytes = bytesOf(p);
    appendZx81Recording(tape, zx81NameOf(p.name), bytes.data(), bytes.size());
  }
  tape.append(false, kTapeTStatesPerSecond);
  std::vector<uint8_t> file;
  std::string error;
  EXPECT_TRUE(encodeWav(renderAudio(tape, kAudioSaveRate), kAudioSaveRate, file, error)) << error;
  const std::string path = tempPath("three.wav");
  write(path, file);
  return path;
}

// The listing's lines for the programs: position, name, bytes.
struct Listed {
  double seconds;
  std::string name;
  std::size_t bytes;
};
std::vector<Listed> listed(const std::string& out) {
  std::vector<Listed> lines;
  std::istringstream in(out);
  std::string line;
  while (std::getline(in, line)) {
    double seconds = 0;
    char name[64] = {};
    std::size_t bytes = 0;
    if (std::sscanf(line.c_str(), "%lf s \"%63[^\"]\" %zu", &seconds, name, &bytes) == 3) {
      lines.push_back({seconds, name, bytes});
    }
  }
  return lines;
}

TEST(TapeListingProcess, ListsTheThreeProgramsOfATapeWithTheirBytesAndPlaces) {
  for (const std::string& tape : {tzxOfThree(), wavOfThree()}) {
    SCOPED_TRACE(tape);
    const ProcessRun run = runEmulator("--list-tape " + quote(tape));
    EXPECT_EQ(run.exitCode, 0) << run.err;
    const std::vector<Listed> lines = listed(run.out);
    ASSERT_EQ(lines.size(), 3u) << run.out;
    double previousEnd = -1;
    for (std::size_t i = 0; i < 3; ++i) {
      EXPECT_EQ(lines[i].name, kPrograms[i].name);
      EXPECT_EQ(lines[i].bytes, kPrograms[i].bytes);
      EXPECT_GT(lines[i].seconds, previousEnd);
      // Each program starts after the one before has played: 26 ms or more a byte.
      previousEnd = lines[i].seconds + 0.026 * static_cast<double>(kPrograms[i].bytes);
    }
    // The WAV has SAVE's five seconds of silence before each program; the TZX its pauses.
    EXPECT_NEAR(lines[0].seconds, tape.ends_with(".wav") ? 5.0 : 0.0, 0.01);
    EXPECT_NE(run.out.find("3 programs"), std::string::npos) << run.out;
  }
}

TEST(TapeListingProcess, ATapeThatCannotBeReadIsExplainedWithExitCode1) {
  const std::string path = tempPath("not-a-tape.tzx");
  write(path, std::vector<uint8_t>(40, 'x'));
  const ProcessRun run = runEmulator("--list-tape " + quote(path));
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_NE(run.err.find("not a TZX file"), std::string::npos) << run.err;
  EXPECT_TRUE(run.out.empty()) << run.out;
  const ProcessRun missing = runEmulator("--list-tape " + quote(tempPath("missing.wav")));
  EXPECT_EQ(missing.exitCode, 1);
  EXPECT_NE(missing.err.find("cannot find"), std::string::npos) << missing.err;
}

}  // namespace
}  // namespace zx81::testing
