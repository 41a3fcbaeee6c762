// The recorders behind --save-tape: every SAVE is added to a .tzx or .wav file.

#include <cctype>
#include <vector>

#include "host/SafeFiles.h"
#include "machine/tape/Zx81TapeEncoding.h"
#include "machine/tape/formats/AudioTape.h"
#include "machine/tape/formats/TapeFiles.h"
#include "machine/tape/formats/TzxTape.h"

namespace zx81 {

namespace {

constexpr std::uintmax_t kMaxTapeFileBytes = std::uintmax_t{1} << 30;
constexpr uint16_t kTzxPauseMs = 1000;

std::string lowerExtension(const std::string& path) {
  const std::size_t slash = path.find_last_of("/\\");
  const std::size_t dot = path.rfind('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
  std::string extension = path.substr(dot + 1);
  for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return extension;
}

bool readWholeFile(const std::string& path, std::vector<uint8_t>& bytes, bool& exists,
                   std::string& error) {
  const FileLocation location = FileLocation::userPath(path);
  const ReadOutcome probe = readRegularFile(location, nullptr, 0);
  exists = !probe.missing();
  if (!exists) return true;
  if (!probe.ok) {
    error = path + ": " + probe.reason;
    return false;
  }
  if (probe.fileSize > kMaxTapeFileBytes) {
    error = path + " is larger than 1 GB";
    return false;
  }
  bytes.resize(static_cast<std::size_t>(probe.fileSize));
  const ReadOutcome read = readRegularFile(location, bytes.data(), bytes.size());
  if (!read.ok) {
    error = path + ": " + read.reason;
    return false;
  }
  bytes.resize(read.bytes);
  return true;
}

bool replaceWholeFile(const std::string& path, const std::vector<uint8_t>& bytes,
                      std::string& error) {
  const FileOutcome written = replaceRegularFile(FileLocation::userPath(path), bytes.data(), bytes.size());
  if (!written.ok) error = "cannot write " + path + ": " + written.reason + "; any old file is kept";
  return written.ok;
}

class TzxRecorder final : public TapeRecorder {
 public:
  explicit TzxRecorder(std::string path) : path_(std::move(path)) {}
  bool record(const std::vector<uint8_t>& name, const uint8_t* bytes, std::size_t count,
              std::string& error) override {
    std::vector<uint8_t> file;
    bool exists = false;
    if (!readWholeFile(path_, file, exists, error)) return false;
    if (!exists || file.empty()) {
      file = tzxHeader();
    } else if (!hasTzxHeader(file)) {
      error = path_ + " is not a TZX file; it is left as it was";
      return false;
    }
    const std::vector<uint8_t> block = tzxRecordingBlock(name, bytes, count, kTzxPauseMs);
    file.insert(file.end(), block.begin(), block.end());
    return replaceWholeFile(path_, file, error);
  }

 private:
  std::string path_;
};

class WavRecorder final : public TapeRecorder {
 public:
  explicit WavRecorder(std::string path) : path_(std::move(path)) {}
  bool record(const std::vector<uint8_t>& name, const uint8_t* bytes, std::size_t count,
              std::string& error) override {
    std::vector<uint8_t> file;
    bool exists = false;
    if (!readWholeFile(path_, file, exists, error)) return false;
    std::vector<int16_t> samples;
    int rate = kAudioSaveRate;
    if (exists && !file.empty() && !decodeAudioSamples(file.data(), file.size(), samples, rate, error)) {
      error = path_ + ": " + error + "; it is left as it was";
      return false;
    }
    Tape recording;
    appendZx81Recording(recording, name, bytes, count);
    recording.append(false, kZx81BitSilence);  // the ROM's last bit's silence, written out
    const std::vector<int16_t> added = renderAudio(recording, rate);
    samples.insert(samples.end(), added.begin(), added.end());
    std::vector<uint8_t> wav;
    if (!encodeWav(samples, rate, wav, error)) return false;
    return replaceWholeFile(path_, wav, error);
  }

 private:
  std::string path_;
};

}  // namespace

bool isTapeRecorderPath(const std::string& path) {
  const std::string extension = lowerExtension(path);
  return extension == "tzx" || extension == "wav";
}

std::unique_ptr<TapeRecorder> openTapeRecorder(const std::string& path, std::string& error) {
  const std::string extension = lowerExtension(path);
  if (extension == "tzx") return std::make_unique<TzxRecorder>(path);
  if (extension == "wav") return std::make_unique<WavRecorder>(path);
  error = path + ": a tape to save to must be a .tzx or a .wav file";
  return nullptr;
}

}  // namespace zx81
