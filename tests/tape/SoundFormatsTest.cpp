// Sound files of the formats libsndfile writes, made here: each reads in one pass as the tape
// it holds, and files that are plainly no tape are refused at once with a reason.

#include <gtest/gtest.h>
#include <sndfile.h>

#include <filesystem>

#include "TapeTestSupport.h"
#include "machine/tape/Zx81TapeEncoding.h"
#include "machine/tape/formats/AudioTape.h"
#include "machine/tape/formats/TapeFiles.h"

namespace zx81 {
namespace {

using test::processTempDir;
using test::readBytes;

// A sound file of the given format holding the samples in every channel.
std::vector<uint8_t> soundFile(const std::string& name, int format, const std::vector<int16_t>& samples,
                               int rate, int channels = 1) {
  const std::string path = processTempDir() + name;
  SF_INFO info{};
  info.samplerate = rate;
  info.channels = channels;
  info.format = format;
  SNDFILE* sound = sf_open(path.c_str(), SFM_WRITE, &info);
  EXPECT_NE(sound, nullptr) << sf_strerror(nullptr);
  if (sound == nullptr) return {};
  std::vector<int16_t> frames;
  for (int16_t s : samples) frames.insert(frames.end(), static_cast<std::size_t>(channels), s);
  sf_writef_short(sound, frames.data(), static_cast<sf_count_t>(samples.size()));
  sf_close(sound);
  return readBytes(path);
}

// A short program's recording: the name "S" and 40 bytes, after a second of silence.
struct Recording {
  std::vector<uint8_t> bytes;
  Tape tape;
};
Recording shortRecording() {
  Recording r;
  for (int i = 0; i < 40; ++i) r.bytes.push_back(static_cast<uint8_t>(i * 29 + 3));
  r.tape.append(false, kTapeTStatesPerSecond);
  appendZx81Recording(r.tape, zx81NameOf("S"), r.bytes.data(), r.bytes.size(), false);
  r.tape.append(false, kTapeTStatesPerSecond / 2);
  return r;
}

struct FormatCase {
  const char* what;
  int format;
  int rate;
  int channels;
};

class SoundFormat : public ::testing::TestWithParam<FormatCase> {};

TEST_P(SoundFormat, ReadsAsTheRecordingItHolds) {
  const FormatCase& c = GetParam();
  const Recording recording = shortRecording();
  const std::vector<uint8_t> file =
      soundFile(std::string(c.what) + ".snd", c.format, renderAudio(recording.tape, c.rate), c.rate, c.channels);
  ASSERT_FALSE(file.empty());
  Tape tape;
  std::string error;
  ASSERT_TRUE(readTapeBytes(TapeFileKind::Audio, "x.wav", file.data(), file.size(), tape, error)) << error;
  Zx81Recording decoded;
  ASSERT_TRUE(decodeZx81Recording(tape, 0, decoded));
  EXPECT_EQ(decoded.kind, Zx81Recording::Kind::Program);
  EXPECT_EQ(decoded.name, zx81NameOf("S"));
  EXPECT_EQ(decoded.bytes, recording.bytes);
}

INSTANTIATE_TEST_SUITE_P(
    Formats, SoundFormat,
    ::testing::Values(
        FormatCase{"OggVorbis", SF_FORMAT_OGG | SF_FORMAT_VORBIS, 44100, 1},
        FormatCase{"Flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 44100, 1},
        FormatCase{"StereoWav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 2},
        FormatCase{"FloatWav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 22050, 1}),
    [](const auto& info) { return std::string(info.param.what); });

// GSM 6.10 (8 kHz speech) cannot seek back, so a reader that went over the file twice failed
// on it. The codec smears pulses of 150 us beyond what the ROM would take for bits, so what
// is shown is that the whole file is read, as a tape as long as the sound.
TEST(SoundFormats, AGsm610WavIsReadToItsEnd) {
  const Recording recording = shortRecording();
  const std::vector<uint8_t> file =
      soundFile("gsm.wav", SF_FORMAT_WAV | SF_FORMAT_GSM610, renderAudio(recording.tape, 8000), 8000);
  ASSERT_FALSE(file.empty());
  Tape tape;
  std::string error;
  ASSERT_TRUE(readTapeBytes(TapeFileKind::Audio, "gsm.wav", file.data(), file.size(), tape, error)) << error;
  EXPECT_TRUE(tape.hasSignal());
  EXPECT_NEAR(static_cast<double>(tape.length()), static_cast<double>(recording.tape.length()),
              0.02 * static_cast<double>(recording.tape.length()));
}

struct RefusedCase {
  const char* what;
  int format;
  int channels;
  double seconds;
  const char* reason;
};

class NoTapeSound : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(NoTapeSound, IsRefusedWithAReason) {
  const RefusedCase& c = GetParam();
  constexpr int kRate = 1000;  // the lowest a tape may have: long files stay small
  const std::vector<int16_t> samples(static_cast<std::size_t>(c.seconds * kRate), 0);
  const std::vector<uint8_t> file = soundFile(std::string(c.what) + ".snd", c.format, samples, kRate, c.channels);
  ASSERT_FALSE(file.empty());
  Tape tape;
  std::string error;
  EXPECT_FALSE(readTapeBytes(TapeFileKind::Audio, "x.wav", file.data(), file.size(), tape, error));
  EXPECT_NE(error.find(c.reason), std::string::npos) << error;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NoTapeSound,
    ::testing::Values(RefusedCase{"ThreeChannels", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 3, 1, "3 channels"},
                      RefusedCase{"SixtyFourChannelOgg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, 64, 1, "64 channels"},
                      RefusedCase{"LongerThanATape", SF_FORMAT_WAV | SF_FORMAT_PCM_U8, 1, 4 * 3600 + 60,
                                  "longer than a tape may"}),
    [](const auto& info) { return std::string(info.param.what); });

}  // namespace
}  // namespace zx81
