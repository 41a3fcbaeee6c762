#include <gtest/gtest.h>

#include "TapeTestSupport.h"
#include "machine/tape/Zx81TapeEncoding.h"

namespace zx81 {
namespace {

using test::readBytes;
using test::sampleProgram;

std::vector<uint8_t> name(const char* text) { return zx81NameOf(text); }

TEST(Zx81TapeEncoding, NamesAreZx81CodesEndingWithBit7) {
  EXPECT_EQ(zx81NameOf("dir.x/frog-2.p"), (std::vector<uint8_t>{43, 55, 52, 44, 28 + 2 + 0x80}));
  EXPECT_EQ(zx81NameOf("--.p"), (std::vector<uint8_t>{53 + 0x80}));
  EXPECT_EQ(zx81NameText(zx81NameOf("Frog")), "FROG");
}

TEST(Zx81TapeEncoding, ABitIsFourOrNinePulsesAndAByteLastsAbout26Ms) {
  Tape tape;
  const std::vector<uint8_t> byte{0x80};
  appendZx81Recording(tape, {}, byte.data(), 1, false);
  // 1 + 7 zeros: 9 + 7 * 4 pulses, each a signal and a silence.
  EXPECT_EQ(tape.size(), 1 + 2 * (9 + 7 * 4u));
  const uint64_t oneBit = 9 * uint64_t{kZx81PulseSignal + kZx81PulseSilence} - kZx81PulseSilence + kZx81BitSilence;
  const uint64_t zeroBit = 4 * uint64_t{kZx81PulseSignal + kZx81PulseSilence} - kZx81PulseSilence + kZx81BitSilence;
  EXPECT_EQ(tape.length(), 1 + oneBit + 7 * zeroBit);
  const double averageByteMs = 4.0 * double(oneBit + zeroBit) / kTapeTStatesPerMs;
  EXPECT_NEAR(averageByteMs, 26.0, 1.0);
}

TEST(Zx81TapeEncoding, SampleProgramsDecodeAsTheyWereEncoded) {
  for (const std::string& file : test::samplePrograms()) ZX81_REQUIRE_SAMPLE(file);
  for (const std::string& file : test::samplePrograms()) {
    SCOPED_TRACE(file);
    const std::vector<uint8_t> bytes = readBytes(sampleProgram(file));
    ASSERT_FALSE(bytes.empty());
    const Tape tape = zx81TapeOfProgram(name("GAME"), bytes);
    Zx81Recording recording;
    ASSERT_TRUE(decodeZx81Recording(tape, 0, recording));
    EXPECT_EQ(recording.kind, Zx81Recording::Kind::Program);
    EXPECT_EQ(recording.name, name("GAME"));
    EXPECT_EQ(recording.bytes, bytes);
    EXPECT_EQ(recording.endLevel, tape.size() - 1) << "the silence after the last burst";
    EXPECT_FALSE(decodeZx81Recording(tape, recording.endLevel, recording)) << "nothing after it";
  }
}

// One burst of pulses of the given length (T-states of signal and of silence) after a
// name, as the ROM's counting loop would take it.
struct BurstCase {
  const char* what;
  int pulses;
  uint32_t signal, silence;
  bool decodes;       // as a program
  uint8_t firstByte;  // of the program, when it decodes
};

class BurstTiming : public ::testing::TestWithParam<BurstCase> {};

TEST_P(BurstTiming, FollowsTheRomsCountingLoop) {
  const BurstCase& c = GetParam();
  Tape tape;
  appendZx81Recording(tape, name("A"), nullptr, 0);
  // The first bit of the program is the burst under test, then seven zero bits.
  for (int p = 0; p < c.pulses; ++p) {
    tape.append(true, c.signal);
    tape.append(false, p + 1 < c.pulses ? c.silence : kZx81BitSilence);
  }
  const std::vector<uint8_t> zeros{0x00};
  appendZx81Recording(tape, {}, zeros.data(), 1, false);
  Zx81Recording recording;
  ASSERT_TRUE(decodeZx81Recording(tape, 0, recording));
  if (!c.decodes) {
    EXPECT_EQ(recording.kind, Zx81Recording::Kind::Malformed);
    EXPECT_EQ(recording.problemByte, 0u);
    return;
  }
  ASSERT_EQ(recording.kind, Zx81Recording::Kind::Program);
  ASSERT_FALSE(recording.bytes.empty());
  EXPECT_EQ(recording.bytes[0], c.firstByte);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BurstTiming,
    ::testing::Values(
        BurstCase{"FourPulsesAreAZero", 4, 492, 440, true, 0x00},
        BurstCase{"NinePulsesAreAOne", 9, 492, 440, true, 0x80},
        BurstCase{"TzxTimingZero", 4, 492, 483, true, 0x00},
        BurstCase{"SevenPulsesAreStillAZero", 7, 492, 440, true, 0x00},
        BurstCase{"EightPulsesAreAlreadyAOne", 8, 492, 440, true, 0x80},
        BurstCase{"OnePulseIsAGlitchTheRomSkips", 1, 492, 440, true, 0x00},
        BurstCase{"ThirtyPulsesLeaveTheEncoding", 30, 492, 440, false, 0},
        BurstCase{"ShortGapsJoinBurstsIntoOne", 20, 492, 1200, false, 0}),
    [](const auto& info) { return std::string(info.param.what); });

TEST(Zx81TapeEncoding, SignalWithoutAnyByteIsNoise) {
  Tape tape;
  tape.append(false, 100000);
  for (int i = 0; i < 5000; ++i) tape.append(i % 2 == 0, 60 + (i * 37) % 90);
  Zx81Recording recording;
  ASSERT_TRUE(decodeZx81Recording(tape, 0, recording));
  EXPECT_EQ(recording.kind, Zx81Recording::Kind::Noise);
  Tape silence;
  silence.append(false, 1'000'000);
  EXPECT_FALSE(decodeZx81Recording(silence, 0, recording));
}

TEST(Zx81TapeEncoding, SeveralRecordingsDecodeOneAfterTheOther) {
  const std::vector<uint8_t> a{1, 2, 3}, b{4, 5};
  Tape tape;
  appendZx81Recording(tape, name("A"), a.data(), a.size());
  appendZx81Recording(tape, name("B"), b.data(), b.size());
  Zx81Recording first, second;
  ASSERT_TRUE(decodeZx81Recording(tape, 0, first));
  ASSERT_TRUE(decodeZx81Recording(tape, first.endLevel, second));
  EXPECT_EQ(first.bytes, a);
  EXPECT_EQ(second.name, name("B"));
  EXPECT_EQ(second.bytes, b);
}

TEST(Zx81TapeEncoding, LoadLengthStopsBelowTheLoadedELine) {
  std::vector<uint8_t> bytes(40, 0);
  bytes[11] = 0x20;  // E_LINE = 0x4020: the ROM stores 0x4009 to 0x401F
  bytes[12] = 0x40;
  EXPECT_EQ(zx81LoadLength(bytes, 0x4400), 0x4020u - 0x4009);
  bytes.resize(0x4020 - 0x4009 - 1);
  EXPECT_EQ(zx81LoadLength(bytes, 0x4400), 0u) << "breaks off before E_LINE";
  // Until E_LINE's second byte arrives, the one in memory (raised by 256) holds.
  EXPECT_EQ(zx81LoadLength({1, 2, 3}, 0x3F0C), 3u);
  EXPECT_EQ(zx81LoadLength({1, 2}, 0x3F0C), 0u);
}

}  // namespace
}  // namespace zx81
