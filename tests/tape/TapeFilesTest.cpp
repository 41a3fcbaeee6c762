/*
 * Checks that tape files read back as the recordings put into them, and that bad files are refused
 * with a reason or hold no program. Most tests go the same way round: bytes become a tape or a TZX
 * block, that becomes a file image, a reader turns it into a Tape again, and decodeZx81Recording
 * finds the name and bytes. The decoder starts at a given level and reports where the recording
 * ended, and tests with several recordings pass that on as the next start.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "TapeTestSupport.h"
#include "machine/tape/Zx81TapeEncoding.h"
#include "machine/tape/formats/AudioTape.h"
#include "machine/tape/formats/TapeFiles.h"
#include "machine/tape/formats/TzxTape.h"

namespace zx81 {
namespace {

using test::processTempDir;
using test::readBytes;
using test::sampleProgram;
using test::writeBytes;

// EXPECT rather than ASSERT, which needs a void function: a failed decode is recorded and the
// caller still gets a recording to compare.
Zx81Recording onlyRecording(const Tape& tape) {
  Zx81Recording recording;
  EXPECT_TRUE(decodeZx81Recording(tape, 0, recording));
  return recording;
}

std::vector<uint8_t> wavOf(const std::vector<int16_t>& samples, int rate = kAudioSaveRate) {
  std::vector<uint8_t> file;
  std::string error;
  EXPECT_TRUE(encodeWav(samples, rate, file, error)) << error;
  return file;
}

TEST(TapeFiles, KindsComeFromTheExtension) {
  EXPECT_EQ(tapeFileKind("a/b.TZX"), TapeFileKind::Tzx);
  EXPECT_EQ(tapeFileKind("x.wav"), TapeFileKind::Audio);
  EXPECT_EQ(tapeFileKind("x.flac"), TapeFileKind::Audio);
  EXPECT_EQ(tapeFileKind("x.P"), TapeFileKind::ProgramFile);
  EXPECT_EQ(tapeFileKind("x.81"), TapeFileKind::ProgramFile);
  // The extension has to come from the last part of the path; here .tzx belongs to a folder.
  EXPECT_EQ(tapeFileKind("dir.tzx/x"), TapeFileKind::Other);
  EXPECT_EQ(tapeFileKind("x.txt"), TapeFileKind::Other);
  EXPECT_TRUE(isTapeRecorderPath("out.Wav"));
  // FLAC can be read as a tape but not recorded to.
  EXPECT_FALSE(isTapeRecorderPath("out.flac"));
}

// What the --save-tape recorders write reads back, through libspectrum and libsndfile, as
// the same name and bytes.
class RecorderRoundTrip : public ::testing::TestWithParam<std::string> {};

TEST_P(RecorderRoundTrip, SampleProgramsComeBackByteForByte) {
  // The macro returns from the test body at the first missing sample, before a file is made.
  for (const std::string& file : test::samplePrograms()) ZX81_REQUIRE_SAMPLE(file);
  const std::string path = processTempDir() + "round." + GetParam();
  // Starts without a file of that name, so that the first recording read back is the first one
  // written here.
  std::filesystem::remove(path);
  std::string error;
  auto recorder = openTapeRecorder(path, error);
  ASSERT_TRUE(recorder) << error;
  std::vector<std::vector<uint8_t>> programs;
  for (const std::string& file : test::samplePrograms()) {
    programs.push_back(readBytes(sampleProgram(file)));
    ASSERT_TRUE(recorder->record(zx81NameOf(file), programs.back().data(), programs.back().size(), error))
        << error;
  }
  Tape tape;
  // The recorder is still open at this point, so each record call must already have put its data
  // into the file.
  ASSERT_TRUE(readTapeFile(path, tape, error)) << error;
  std::size_t level = 0;
  for (std::size_t i = 0; i < programs.size(); ++i) {
    SCOPED_TRACE(test::samplePrograms()[i]);
    Zx81Recording recording;
    ASSERT_TRUE(decodeZx81Recording(tape, level, recording));
    EXPECT_EQ(recording.kind, Zx81Recording::Kind::Program);
    EXPECT_EQ(recording.name, zx81NameOf(test::samplePrograms()[i]));
    EXPECT_EQ(recording.bytes, programs[i]);
    // The next search starts where this recording ended; from level 0 it would find the first
    // program again.
    level = recording.endLevel;
  }
}

INSTANTIATE_TEST_SUITE_P(Formats, RecorderRoundTrip, ::testing::Values("tzx", "wav"));

TEST(TapeFiles, TzxBlockTimesAreScaledFromTheTzxClock) {
  const std::vector<uint8_t> byte{0x00};
  std::vector<uint8_t> file = tzxHeader();
  // The name is a single character: on the ZX81 the set top bit marks the last one of a name.
  const auto block = tzxRecordingBlock({0x80}, byte.data(), 1, 100);
  file.insert(file.end(), block.begin(), block.end());
  Tape tape;
  std::string error;
  ASSERT_TRUE(readTzx(file.data(), file.size(), tape, error)) << error;
  // A pulse of 530 TZX T-states is the ROM's 492.
  ASSERT_GT(tape.size(), 2u);
  // TZX times count a 3.5 MHz clock and the ZX81 runs at 3.25 MHz: 530 * 3.25 / 3.5 = 492.1, hence
  // the tolerance of 1 for rounding.
  EXPECT_NEAR(tape.levels()[1], kZx81PulseSignal, 1);
  EXPECT_NEAR(tape.levels()[2], kZx81PulseSilence, 1);
  EXPECT_NEAR(static_cast<double>(tape.levels().back()), 100.0 * kTapeTStatesPerMs, 2.0 * kTapeTStatesPerMs)
      << "the pause after the block is silence";
}

// SAVE adds one block per program to a TZX; 17 of a 16 KB program (two hours, 29 million
// level changes) must read back whole, the last program included. (Not named for the TZX
// tests that run under valgrind: its 29 million edges would take that half a minute.)
TEST(TapeCapacity, SeventeenSavesOf16KOnOneTapeReadBackToTheLast) {
  std::vector<uint8_t> program(16 * 1024);
  // 37 is odd, so the bytes run through all 256 values before they repeat.
  for (std::size_t i = 0; i < program.size(); ++i) program[i] = static_cast<uint8_t>(i * 37 + 11);
  std::vector<uint8_t> file = tzxHeader();
  for (int n = 0; n < 17; ++n) {
    // The first byte carries the number of the save, so that the loop below notices a block that
    // is lost, repeated or out of order.
    program[0] = static_cast<uint8_t>(n);
    const auto block = tzxRecordingBlock(zx81NameOf("BIG"), program.data(), program.size(), 1000);
    file.insert(file.end(), block.begin(), block.end());
  }
  Tape tape;
  std::string error;
  ASSERT_TRUE(readTzx(file.data(), file.size(), tape, error)) << error;
  // More than 16,777,216 levels, so a tape limited to that many would fail here.
  EXPECT_GT(tape.size(), std::size_t{1} << 24);
  Zx81Recording recording;
  std::size_t level = 0;
  int programs = 0;
  // The loop ends when nothing more decodes, which is also what an early failure looks like; the
  // count after it tells the two apart.
  while (decodeZx81Recording(tape, level, recording)) {
    level = recording.endLevel;
    ASSERT_EQ(recording.kind, Zx81Recording::Kind::Program);
    EXPECT_EQ(recording.bytes[0], programs);
    ++programs;
  }
  EXPECT_EQ(programs, 17);
}

TEST(TapeFiles, AWavWithNoiseOffsetAndLessVolumeStillDecodes) {
  ZX81_REQUIRE_SAMPLE("frogging.p");
  const std::vector<uint8_t> program = readBytes(sampleProgram("frogging.p"));
  const Tape clean = zx81TapeOfProgram(zx81NameOf("FROG"), program);
  std::vector<int16_t> samples = renderAudio(clean, kAudioSaveRate);
  // A fixed seed gives the same noise on every run, so a failure can be repeated.
  std::mt19937 random(12);
  std::normal_distribution<double> hiss(0.0, 1200.0);
  for (int16_t& s : samples) {
    const double v = s * 0.9 + 3000.0 + hiss(random);  // 10 % lower, DC offset, noise
    // The loudest sample becomes 32767 * 0.9 + 3000 = 32490, which leaves 277 for noise that often
    // exceeds 1200. Converting a double outside the range of int16_t is undefined, so it is
    // clamped first.
    s = static_cast<int16_t>(std::clamp(v, -32768.0, 32767.0));
  }
  Tape tape;
  std::string error;
  const std::vector<uint8_t> file = wavOf(samples);
  ASSERT_TRUE(readTapeBytes(TapeFileKind::Audio, "f.wav", file.data(), file.size(), tape, error)) << error;
  const Zx81Recording recording = onlyRecording(tape);
  EXPECT_EQ(recording.kind, Zx81Recording::Kind::Program);
  EXPECT_EQ(recording.bytes, program);
}

// A WAV file does not say which way up it is, so the reader has to find that out from the samples.
TEST(TapeFiles, AnUpsideDownRecordingIsTurnedRightWayUp) {
  const std::vector<uint8_t> program{9, 8, 7, 6};
  std::vector<int16_t> samples = renderAudio(zx81TapeOfProgram(zx81NameOf("X"), program), 22050);
  for (int16_t& s : samples) s = static_cast<int16_t>(-s);
  Tape tape;
  std::string error;
  const std::vector<uint8_t> file = wavOf(samples, 22050);
  ASSERT_TRUE(readTapeBytes(TapeFileKind::Audio, "x.wav", file.data(), file.size(), tape, error)) << error;
  EXPECT_EQ(onlyRecording(tape).bytes, program);
}

// Recordings made by other encoders: the ROM's pulse trains drawn in other shapes, either way
// up. Square: the signal level for each pulse, the rest at 0. Narrow: a pulse half as long,
// then a slight undershoot. Sine: one full cycle per pulse about a resting level of 0, so
// that upside down each pulse swings low first. AcCoupled: square through a high pass.
enum class PulseShape { Square, Narrow, Sine, AcCoupled };

// Draws each signal level of the tape as one pulse of the wanted shape into samples that start at
// 0, so long silences need no drawing. The high pass runs over the finished recording, because it
// carries its state from one pulse to the next.
std::vector<int16_t> shapedRecording(const Tape& tape, PulseShape shape, bool upsideDown, int rate) {
  std::vector<int16_t> samples(static_cast<std::size_t>(tape.length() * rate / kTapeTStatesPerSecond), 0);
  // Multiplies before dividing: the other way round the integer division would cut every time down
  // to whole seconds.
  const auto at = [&](uint64_t t) { return static_cast<std::size_t>(t * rate / kTapeTStatesPerSecond); };
  const auto& levels = tape.levels();
  // Signal levels have odd indexes, so a step of 2 passes over the silences.
  for (std::size_t i = 1; i < levels.size(); i += 2) {
    const uint64_t start = tape.timeAt(i);
    const uint64_t pulse = levels[i];
    // A cycle is the pulse and at most as much of the silence after it. A pulse of 492 before a
    // silence of 4000 has a period of 984, not 4492, so a long gap does not stretch the shape. A
    // signal that ends the tape has no silence to borrow from.
    const uint64_t period = pulse + (i + 1 < levels.size() ? std::min<uint64_t>(levels[i + 1], pulse) : 0);
    // Both ends are worked out from tape time rather than by adding up sample counts, so rounding
    // does not build up along the recording.
    for (std::size_t k = at(start); k < at(start + period) && k < samples.size(); ++k) {
      // Runs from 0 up to, but not including, 1. The divisor cannot be 0, since the loop has no
      // turns when both ends fall on the same sample.
      const double phase = static_cast<double>(k - at(start)) / static_cast<double>(at(start + period) - at(start));
      double v = 0;
      if (shape == PulseShape::Square || shape == PulseShape::AcCoupled) v = k < at(start + pulse) ? 0.8 : 0.0;
      // The undershoot fills the second half of the pulse and the silence that belongs to its
      // cycle.
      if (shape == PulseShape::Narrow) v = k < at(start + pulse / 2) ? 0.8 : -0.1;
      if (shape == PulseShape::Sine) v = 0.7 * std::sin(2 * M_PI * phase);
      // A level of 0.8 becomes 26214, or -26214 upside down.
      samples[k] = static_cast<int16_t>(std::lround((upsideDown ? -v : v) * 32767));
    }
  }
  if (shape == PulseShape::AcCoupled) {
    // A first-order high pass of 2 ms (80 Hz), as a cassette's electronics give it: every pulse
    // undershoots, and the resting level sits between the two.
    const double a = 2e-3 / (2e-3 + 1.0 / rate);
    // The previous input and output of the filter, starting from rest.
    double in = 0, out = 0;
    for (int16_t& sample : samples) {
      // At 44100 Hz a is about 0.989, so a step from 0 to 26214 comes out as 25920 and then sinks
      // towards 0; the fall at the pulse's end takes it below. The input is kept in in before the
      // output replaces it, or the filter would feed on its own results.
      out = a * (out + sample - in);
      in = sample;
      sample = static_cast<int16_t>(std::lround(out));
    }
  }
  return samples;
}

struct ShapedCase {
  // Becomes part of the test's name, so it has to be unique and made of letters, digits or
  // underscores.
  const char* what;
  PulseShape shape;
  bool upsideDown;
};

class ShapedRecording : public ::testing::TestWithParam<ShapedCase> {};

TEST_P(ShapedRecording, DecodesEitherWayUp) {
  const std::vector<uint8_t> program = readBytes(sampleProgram("frogging.p"));
  const Tape clean = zx81TapeOfProgram(zx81NameOf("FROG"), program);
  const std::vector<uint8_t> file =
      wavOf(shapedRecording(clean, GetParam().shape, GetParam().upsideDown, kAudioSaveRate));
  // The reader is told neither the shape nor the polarity.
  Tape tape;
  std::string error;
  ASSERT_TRUE(readTapeBytes(TapeFileKind::Audio, "s.wav", file.data(), file.size(), tape, error)) << error;
  const Zx81Recording recording = onlyRecording(tape);
  EXPECT_EQ(recording.kind, Zx81Recording::Kind::Program);
  EXPECT_EQ(recording.name, zx81NameOf("FROG"));
  EXPECT_EQ(recording.bytes, program);
}

INSTANTIATE_TEST_SUITE_P(Shapes, ShapedRecording,
                         ::testing::Values(ShapedCase{"Square", PulseShape::Square, false},
                                           ShapedCase{"SquareUpsideDown", PulseShape::Square, true},
                                           ShapedCase{"Narrow", PulseShape::Narrow, false},
                                           ShapedCase{"NarrowUpsideDown", PulseShape::Narrow, true},
                                           ShapedCase{"Sine", PulseShape::Sine, false},
                                           ShapedCase{"SineUpsideDown", PulseShape::Sine, true},
                                           ShapedCase{"AcCoupled", PulseShape::AcCoupled, false},
                                           ShapedCase{"AcCoupledUpsideDown", PulseShape::AcCoupled, true}),
                         [](const auto& info) { return std::string(info.param.what); });

TEST(TapeFiles, ProgramFilesBecomeTheRomsSaveSignal) {
  ZX81_REQUIRE_SAMPLE("dignut.p");
  const std::string path = sampleProgram("dignut.p");
  Tape tape;
  std::string error;
  ASSERT_TRUE(readTapeFile(path, tape, error)) << error;
  const Zx81Recording recording = onlyRecording(tape);
  EXPECT_EQ(recording.name, zx81NameOf("DIGNUT"));
  EXPECT_EQ(recording.bytes, readBytes(path));
  // The recording must not start before the silence that leads it in has passed.
  EXPECT_GE(tape.timeAt(recording.firstLevel), kZx81LeadingSilence);
}

// Bad input: each either fails to read with a reason, or reads as a tape on which nothing
// decodes; none may crash or hang.
struct BadInput {
  const char* what;
  TapeFileKind kind;
  // A plain function pointer, which a lambda without captures converts to. The input is made when
  // its test runs, not when the table is set up.
  std::vector<uint8_t> (*make)();
  // The expected result of reading; when true, the test goes on to look for recordings.
  bool reads;  // as a tape (holding nothing that decodes)
};

std::vector<uint8_t> goodTzx() {
  const std::vector<uint8_t> bytes(300, 0x55);
  std::vector<uint8_t> file = tzxHeader();
  const auto block = tzxRecordingBlock(zx81NameOf("T"), bytes.data(), bytes.size(), 1000);
  file.insert(file.end(), block.begin(), block.end());
  return file;
}

const BadInput kBadInputs[] = {
    {"EmptyTzx", TapeFileKind::Tzx, [] { return std::vector<uint8_t>{}; }, false},
    {"EmptyWav", TapeFileKind::Audio, [] { return std::vector<uint8_t>{}; }, false},
    {"TzxHeaderOnly", TapeFileKind::Tzx, [] { return tzxHeader(); }, false},
    {"TruncatedTzx", TapeFileKind::Tzx,
     [] {
       auto file = goodTzx();
       // The block comes last and holds 300 bytes, so the cut falls inside it and the header stays
       // whole.
       file.resize(file.size() - 100);
       return file;
     },
     false},
    {"TzxWithUnknownBlockIds", TapeFileKind::Tzx,
     [] {
       auto file = tzxHeader();
       for (uint8_t id : {0x77, 0x01, 0xEE}) {
         // The id is followed by a length of 4, low byte first, and four bytes of data, the layout
         // that lets a TZX reader step over a block it does not know. What is left is a file
         // without a recording.
         file.insert(file.end(), {id, 4, 0, 0, 0, 1, 2, 3, 4});
       }
       return file;
     },
     false},
    {"NotATzx", TapeFileKind::Tzx, [] { return std::vector<uint8_t>(64, 'x'); }, false},
    {"NotASoundFile", TapeFileKind::Audio, [] { return std::vector<uint8_t>(64, 'x'); }, false},
    {"SilentWav", TapeFileKind::Audio,
     [] { return wavOf(std::vector<int16_t>(kAudioSaveRate * 2, 0)); }, true},
    {"NoiseWav", TapeFileKind::Audio,
     [] {
       // The fixed seed makes the same three seconds of noise on every run.
       std::mt19937 random(7);
       std::uniform_int_distribution<int> value(-20000, 20000);
       std::vector<int16_t> samples(kAudioSaveRate * 3);
       for (int16_t& s : samples) s = static_cast<int16_t>(value(random));
       return wavOf(samples);
     },
     true},
};

class BadTapeInput : public ::testing::TestWithParam<BadInput> {};

TEST_P(BadTapeInput, GivesAReasonOrDecodesToNothing) {
  const BadInput& c = GetParam();
  const std::vector<uint8_t> bytes = c.make();
  Tape tape;
  std::string error;
  const bool read = readTapeBytes(c.kind, "bad", bytes.data(), bytes.size(), tape, error);
  // ASSERT, because the two ways on from here depend on this result.
  ASSERT_EQ(read, c.reads) << error;
  if (!read) {
    EXPECT_FALSE(error.empty());
    return;
  }
  std::size_t level = 0;
  Zx81Recording recording;
  while (decodeZx81Recording(tape, level, recording)) {
    // Noise may look like some kind of recording, but must not pass for a whole program.
    EXPECT_NE(recording.kind, Zx81Recording::Kind::Program);
    // Without progress the loop would search from the same level for ever; ASSERT leaves the test
    // instead.
    ASSERT_GT(recording.endLevel, level);
    level = recording.endLevel;
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, BadTapeInput, ::testing::ValuesIn(kBadInputs),
                         [](const auto& info) { return std::string(info.param.what); });

TEST(TapeFiles, ARecorderLeavesAFileOfAnotherKindAlone) {
  const std::string path = processTempDir() + "notatape.tzx";
  writeBytes(path, {'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd'});
  std::string error;
  auto recorder = openTapeRecorder(path, error);
  // Opening succeeds even though the file is no tape; the refusal comes with the first record.
  ASSERT_TRUE(recorder);
  const uint8_t byte = 0;
  EXPECT_FALSE(recorder->record({0x80}, &byte, 1, error));
  EXPECT_NE(error.find("not a TZX"), std::string::npos) << error;
  // Still the 11 bytes of "hello world", so nothing was added and the file was not cut.
  EXPECT_EQ(readBytes(path).size(), 11u);
}

}  // namespace
}  // namespace zx81

namespace zx81 {
namespace {

TEST(TapeFiles, OnlyRegularFilesThatAreThereAreRead) {
  // The folder has a tape's extension, so its name alone gives no reason to refuse it.
  const std::string folder = test::processTempDir() + "folder.tzx";
  std::filesystem::create_directories(folder);
  Tape tape;
  std::string error;
  EXPECT_FALSE(readTapeFile(folder, tape, error));
  EXPECT_NE(error.find("folder.tzx"), std::string::npos) << error;
  // Cleared so that the next check cannot be met by the message before.
  error.clear();
  EXPECT_FALSE(readTapeFile(test::processTempDir() + "missing.wav", tape, error));
  EXPECT_NE(error.find("cannot find"), std::string::npos) << error;
  error.clear();
  // This test makes no notes.txt, yet the message wanted is about the kind of file, so the
  // extension has to be judged before the file is looked for.
  EXPECT_FALSE(readTapeFile(test::processTempDir() + "notes.txt", tape, error));
  EXPECT_NE(error.find("neither a program file"), std::string::npos) << error;
}

}  // namespace
}  // namespace zx81
