// --save-tape onto tapes that are already there: what was recorded stays as it was and
// loadable, a file that cannot be added to safely is left alone with a reason, and
// emulators saving to one tape at once lose nothing.

#include <gtest/gtest.h>
#include <sndfile.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "support/AddressSanitizer.h"
#include "support/SparseWav.h"
#include "TapeTestSupport.h"
#include "host/SafeFiles.h"
#include "machine/tape/Zx81TapeEncoding.h"
#include "machine/tape/formats/TapeFiles.h"
#include "machine/tape/formats/WavAppend.h"

namespace zx81 {
namespace {

namespace fs = std::filesystem;
using test::processTempDir;
using test::readBytes;
using test::writeBytes;

// A program of its own bytes, so that each recording is told apart by them.
std::vector<uint8_t> programBytes(uint8_t seed, std::size_t count = 40) {
  std::vector<uint8_t> bytes(count);
  for (std::size_t i = 0; i < count; ++i) bytes[i] = static_cast<uint8_t>(seed * 31 + i * 7);
  return bytes;
}

// Every recording on the tape, as LOAD decodes it.
std::vector<Zx81Recording> recordingsOn(const std::string& path) {
  Tape tape;
  std::string error;
  EXPECT_TRUE(readTapeFile(path, tape, error)) << error;
  std::vector<Zx81Recording> found;
  Zx81Recording recording;
  for (std::size_t level = 0; decodeZx81Recording(tape, level, recording); level = recording.endLevel) {
    found.push_back(recording);
  }
  return found;
}

// Files a replacement left behind.
int temporariesIn(const std::string& directory) {
  int count = 0;
  for (const auto& entry : fs::directory_iterator(directory)) count += entry.path().extension() == ".tmp";
  return count;
}

bool record(const std::string& path, const std::string& name, const std::vector<uint8_t>& bytes,
            std::string& error) {
  auto recorder = openTapeRecorder(path, error);
  return recorder && recorder->record(zx81NameOf(name), bytes.data(), bytes.size(), error);
}

// A recording of another encoder's making: the ROM's signal at the given levels (the
// pulses at `pulse`, the rest between them at `rest`), in every channel.
struct WavFixture {
  const char* what;
  int format;  // libsndfile's SF_FORMAT_WAV | subtype
  int channels;
  int rate;
  double rest, pulse;
};

void writeWav(const std::string& path, const WavFixture& f, const Tape& tape) {
  SF_INFO info{};
  info.samplerate = f.rate;
  info.channels = f.channels;
  info.format = f.format;
  SNDFILE* sound = sf_open(path.c_str(), SFM_WRITE, &info);
  ASSERT_NE(sound, nullptr) << sf_strerror(nullptr);
  // No peak chunk and no clipping: the samples are what is given.
  sf_command(sound, SFC_SET_ADD_PEAK_CHUNK, nullptr, SF_FALSE);
  const auto& levels = tape.levels();
  const uint64_t frames = tape.length() * static_cast<uint64_t>(f.rate) / kTapeTStatesPerSecond;
  std::vector<double> samples;
  std::size_t index = 0;
  uint64_t levelEnd = levels.empty() ? 0 : levels[0];
  for (uint64_t k = 0; k < frames; ++k) {
    const uint64_t t = (2 * k + 1) * kTapeTStatesPerSecond / (2 * static_cast<uint64_t>(f.rate));
    while (index + 1 < levels.size() && t >= levelEnd) levelEnd += levels[++index];
    for (int c = 0; c < f.channels; ++c) samples.push_back(Tape::isSignal(index) ? f.pulse : f.rest);
  }
  ASSERT_EQ(sf_writef_double(sound, samples.data(), static_cast<sf_count_t>(frames)),
            static_cast<sf_count_t>(frames));
  sf_close(sound);
}

struct SoundFile {
  SF_INFO info{};
  std::vector<double> samples;  // interleaved, as libsndfile reads them
};

SoundFile readSound(const std::string& path) {
  SoundFile file;
  SNDFILE* sound = sf_open(path.c_str(), SFM_READ, &file.info);
  EXPECT_NE(sound, nullptr) << sf_strerror(nullptr);
  if (!sound) return file;
  file.samples.resize(static_cast<std::size_t>(file.info.frames * file.info.channels));
  sf_readf_double(sound, file.samples.data(), file.info.frames);
  sf_close(sound);
  return file;
}

class WavAppendKeepsTheRecording : public ::testing::TestWithParam<WavFixture> {};

TEST_P(WavAppendKeepsTheRecording, InItsFormatAndLoadable) {
  const WavFixture& f = GetParam();
  const std::string path = processTempDir() + "keep-" + f.what + ".wav";
  const std::vector<uint8_t> first = programBytes(1), second = programBytes(2, 60);
  Tape old;
  appendZx81Recording(old, zx81NameOf("X"), first.data(), first.size());
  old.append(false, kTapeTStatesPerSecond / 2);
  writeWav(path, f, old);
  const SoundFile before = readSound(path);
  ASSERT_EQ(recordingsOn(path).size(), 1u);
  Tape levelsBefore;
  std::string error;
  ASSERT_TRUE(readTapeFile(path, levelsBefore, error)) << error;

  ASSERT_TRUE(record(path, "Y", second, error)) << error;

  // The reader slices the old part as it did, edge for edge, whatever encoding it is in (a
  // program's own loader's as well as the ROM's); only its last silence runs on into the
  // new recording's.
  Tape levelsAfter;
  ASSERT_TRUE(readTapeFile(path, levelsAfter, error)) << error;
  ASSERT_GT(levelsAfter.size(), levelsBefore.size());
  EXPECT_TRUE(std::equal(levelsBefore.levels().begin(), levelsBefore.levels().end() - 1,
                         levelsAfter.levels().begin()));

  const SoundFile after = readSound(path);
  EXPECT_EQ(after.info.format, before.info.format);
  EXPECT_EQ(after.info.channels, before.info.channels);
  EXPECT_EQ(after.info.samplerate, before.info.samplerate);
  ASSERT_GT(after.samples.size(), before.samples.size());
  // The old samples, not re-encoded or re-levelled.
  EXPECT_TRUE(std::equal(before.samples.begin(), before.samples.end(), after.samples.begin()));
  // Both programs load, the old one first.
  const std::vector<Zx81Recording> found = recordingsOn(path);
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found[0].kind, Zx81Recording::Kind::Program);
  EXPECT_EQ(found[0].name, zx81NameOf("X"));
  EXPECT_EQ(found[0].bytes, first);
  EXPECT_EQ(found[1].kind, Zx81Recording::Kind::Program);
  EXPECT_EQ(found[1].name, zx81NameOf("Y"));
  EXPECT_EQ(found[1].bytes, second);
  // And a third time, onto what the second SAVE made.
  ASSERT_TRUE(record(path, "Z", first, error)) << error;
  EXPECT_EQ(recordingsOn(path).size(), 3u);
}

const WavFixture kKeptFormats[] = {
    {"u8_third_volume", SF_FORMAT_WAV | SF_FORMAT_PCM_U8, 1, 44100, 0.0, 0.33},
    {"s16_stereo", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 44100, -0.2, 0.5},
    {"s24_upside_down", SF_FORMAT_WAV | SF_FORMAT_PCM_24, 1, 48000, 0.3, -0.3},
    {"s32_offset_22k", SF_FORMAT_WAV | SF_FORMAT_PCM_32, 1, 22050, 0.4, 0.6},
    {"float_quiet", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 1, 44100, -0.05, 0.1},
    {"double_stereo", SF_FORMAT_WAV | SF_FORMAT_DOUBLE, 2, 44100, 0.0, 0.8},
    {"extensible_stereo", SF_FORMAT_WAVEX | SF_FORMAT_PCM_16, 2, 44100, 0.0, 0.25},
};

INSTANTIATE_TEST_SUITE_P(Formats, WavAppendKeepsTheRecording, ::testing::ValuesIn(kKeptFormats),
                         [](const auto& info) { return std::string(info.param.what); });

// Compressed samples cannot be added to without decoding and encoding what is there; a
// sound of another kind under a .wav name is not a WAV file; a sound LOAD does not read
// is not made longer.
class WavAppendRefuses : public ::testing::TestWithParam<WavFixture> {};

TEST_P(WavAppendRefuses, AndLeavesTheFileAsItWas) {
  const WavFixture& f = GetParam();
  const std::string path = processTempDir() + "refuse-" + f.what + ".wav";
  const std::vector<uint8_t> first = programBytes(3);
  Tape old;
  appendZx81Recording(old, zx81NameOf("X"), first.data(), first.size());
  writeWav(path, f, old);
  const std::vector<uint8_t> before = readBytes(path);
  std::string error;
  EXPECT_FALSE(record(path, "Y", programBytes(4), error));
  EXPECT_NE(error.find("left as it was"), std::string::npos) << error;
  EXPECT_EQ(readBytes(path), before);
  EXPECT_EQ(temporariesIn(processTempDir()), 0);
}

const WavFixture kRefusedFormats[] = {
    {"gsm610", SF_FORMAT_WAV | SF_FORMAT_GSM610, 1, 8000, 0.0, 0.5},
    {"ima_adpcm", SF_FORMAT_WAV | SF_FORMAT_IMA_ADPCM, 1, 44100, 0.0, 0.5},
    {"ms_adpcm", SF_FORMAT_WAV | SF_FORMAT_MS_ADPCM, 1, 44100, 0.0, 0.5},
    {"alaw", SF_FORMAT_WAV | SF_FORMAT_ALAW, 1, 8000, 0.0, 0.5},
    {"flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 1, 44100, 0.0, 0.5},
    {"aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_16, 1, 44100, 0.0, 0.5},
    {"three_channels", SF_FORMAT_WAV | SF_FORMAT_DOUBLE, 3, 44100, 0.0, 0.8},
    {"hundred_channels", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 100, 8000, 0.0, 0.5},
};

INSTANTIATE_TEST_SUITE_P(Formats, WavAppendRefuses, ::testing::ValuesIn(kRefusedFormats),
                         [](const auto& info) { return std::string(info.param.what); });

using test::writeSparseWav;

TEST(WavAppend, ACutOffDataChunkIsNotAddedTo) {
  const std::string path = processTempDir() + "cut.wav";
  writeSparseWav(path, 1000, 5000);
  const std::vector<uint8_t> before = readBytes(path);
  std::string error;
  EXPECT_FALSE(record(path, "Y", programBytes(5), error));
  EXPECT_NE(error.find("cut off"), std::string::npos) << error;
  EXPECT_EQ(readBytes(path), before);
}

// LOAD reads no tape of more than 1 GB: SAVE makes none, and says so before any copying.
TEST(WavAppend, AFileLoadWouldRefuseIsNotMade) {
  const std::string path = processTempDir() + "nearly-full.wav";
  const auto dataBytes = static_cast<uint32_t>(kMaxTapeFileBytes - 44 - 100'000);
  writeSparseWav(path, dataBytes, dataBytes);
  std::string error;
  EXPECT_FALSE(record(path, "Y", programBytes(6), error));
  EXPECT_NE(error.find("more than LOAD reads"), std::string::npos) << error;
  EXPECT_EQ(fs::file_size(path), 44 + uint64_t{dataBytes});
  fs::remove(path);
}

// The SAVE onto a 200 MB WAV under a 384 MB address-space limit: the old file is streamed
// through, not held (nor its samples) in memory.
TEST(WavAppend, MemoryGoesWithTheNewRecordingNotTheTape) {
#ifdef ZX81_ADDRESS_SANITIZER
  GTEST_SKIP() << "the address sanitizer reserves more address space than the limit";
#else
  const std::string path = processTempDir() + "large.wav";
  constexpr uint32_t kData = 200u << 20;
  writeSparseWav(path, kData, kData);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    rlimit limit{384u << 20, 384u << 20};
    setrlimit(RLIMIT_AS, &limit);
    std::string error;
    const bool ok = record(path, "Y", programBytes(7), error);
    if (!ok) std::fprintf(stderr, "%s\n", error.c_str());
    _exit(ok ? 0 : 1);
  }
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_GT(fs::file_size(path), 44 + uint64_t{kData});
  fs::remove(path);
#endif
}

// ---- TZX ----

TEST(TzxAppend, ACutOffTapeIsNotAddedTo) {
  const std::string path = processTempDir() + "cut.tzx";
  fs::remove(path);
  std::string error;
  ASSERT_TRUE(record(path, "A", programBytes(8), error)) << error;
  ASSERT_TRUE(record(path, "B", programBytes(9), error)) << error;
  std::vector<uint8_t> bytes = readBytes(path);
  bytes.resize(bytes.size() - 7);
  writeBytes(path, bytes);
  EXPECT_FALSE(record(path, "C", programBytes(10), error));
  EXPECT_NE(error.find("damaged TZX"), std::string::npos) << error;
  EXPECT_NE(error.find("left as it was"), std::string::npos) << error;
  EXPECT_EQ(readBytes(path), bytes);
}

TEST(TzxAppend, AHeaderWithoutBlocksIsAStartedTape) {
  const std::string path = processTempDir() + "header-only.tzx";
  writeBytes(path, {'Z', 'X', 'T', 'a', 'p', 'e', '!', 0x1A, 1, 20});
  std::string error;
  ASSERT_TRUE(record(path, "A", programBytes(11), error)) << error;
  const std::vector<Zx81Recording> found = recordingsOn(path);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].bytes, programBytes(11));
}

// ---- several emulators on one tape ----

// Three processes SAVE in a loop to one tape at once: every recording is there after.
class ConcurrentSaves : public ::testing::TestWithParam<const char*> {};

TEST_P(ConcurrentSaves, LoseNoRecording) {
  const std::string path = processTempDir() + "shared." + GetParam();
  fs::remove(path);
  constexpr int kWriters = 3;
  const int saves = std::string(GetParam()) == "wav" ? 12 : 40;
  std::vector<pid_t> children;
  for (int writer = 0; writer < kWriters; ++writer) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      int failed = 0;
      for (int i = 0; i < saves; ++i) {
        std::string error;
        if (!record(path, "W" + std::to_string(writer), programBytes(static_cast<uint8_t>(writer * 64 + i), 8), error)) {
          std::fprintf(stderr, "%s\n", error.c_str());
          ++failed;
        }
      }
      _exit(failed == 0 ? 0 : 1);
    }
    children.push_back(child);
  }
  for (pid_t child : children) {
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  const std::vector<Zx81Recording> found = recordingsOn(path);
  EXPECT_EQ(found.size(), static_cast<std::size_t>(kWriters * saves));
  // Each writer's recordings, all of them, in the order it made them.
  for (int writer = 0; writer < kWriters; ++writer) {
    int next = 0;
    for (const Zx81Recording& r : found) {
      if (r.name != zx81NameOf("W" + std::to_string(writer))) continue;
      EXPECT_EQ(r.bytes, programBytes(static_cast<uint8_t>(writer * 64 + next), 8));
      ++next;
    }
    EXPECT_EQ(next, saves) << "writer " << writer;
  }
  EXPECT_EQ(temporariesIn(processTempDir()), 0);
}

INSTANTIATE_TEST_SUITE_P(Formats, ConcurrentSaves, ::testing::Values("tzx", "wav"));

}  // namespace
}  // namespace zx81
