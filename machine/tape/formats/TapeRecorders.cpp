// The recorders behind --save-tape: every SAVE is added to a .tzx or .wav file. Each holds
// the file locked (FileUpdate) from reading it to renaming the new one into place, so that
// emulators saving to one tape at once take turns, in the order they asked, and lose nothing. The new file is made
// beside the old one and renamed over it: until then the old file stands as it was, so a
// crash, a full disk or a kill in the middle of a SAVE leaves every earlier recording there
// (an append in place would leave a torn last block or samples no header counts).

#include <cctype>
#include <new>
#include <stdexcept>
#include <vector>

#include "host/SafeFiles.h"
#include "machine/tape/Zx81TapeEncoding.h"
#include "machine/tape/formats/AudioTape.h"
#include "machine/tape/formats/TapeFiles.h"
#include "machine/tape/formats/TzxStructure.h"
#include "machine/tape/formats/TzxTape.h"
#include "machine/tape/formats/WavAppend.h"

namespace zx81 {

namespace {

constexpr uint16_t kTzxPauseMs = 1000;

class LockedRecorder : public TapeRecorder {
 public:
  explicit LockedRecorder(std::string path) : path_(std::move(path)) {}
  bool record(const std::vector<uint8_t>& name, const uint8_t* bytes, std::size_t count,
              std::string& error) final {
    try {
      FileUpdate file;
      if (const FileOutcome locked = file.begin(FileLocation::userPath(path_)); !locked.ok) {
        error = path_ + ": " + locked.reason;
        return false;
      }
      std::string why;
      if (append(file, name, bytes, count, why)) return true;
      error = path_ + ": " + why + "; it is left as it was";
    } catch (const std::bad_alloc&) {
      error = path_ + ": not enough memory to add the recording; it is left as it was";
    } catch (const std::length_error&) {
      error = path_ + ": not enough memory to add the recording; it is left as it was";
    }
    return false;
  }

 protected:
  virtual bool append(FileUpdate& file, const std::vector<uint8_t>& name, const uint8_t* bytes,
                      std::size_t count, std::string& error) = 0;

 private:
  std::string path_;
};

// A TZX tape takes a block only when it reads cleanly, through the reader LOAD uses, before
// and after: a block added behind a cut-off one would land inside it, and a tape the reader
// would refuse after the SAVE is not made.
class TzxRecorder final : public LockedRecorder {
 public:
  using LockedRecorder::LockedRecorder;

 protected:
  bool append(FileUpdate& file, const std::vector<uint8_t>& name, const uint8_t* bytes,
              std::size_t count, std::string& error) override {
    if (file.size() > kMaxTapeFileBytes) {
      error = "it is larger than LOAD reads (" + std::to_string(kMaxTapeFileBytes >> 20) + " MB)";
      return false;
    }
    std::vector<uint8_t> tape(static_cast<std::size_t>(file.size()));
    if (!tape.empty() && !file.readAt(0, tape.data(), tape.size())) {
      error = "it cannot be read";
      return false;
    }
    if (tape.empty()) {
      tape = tzxHeader();
    } else if (!hasTzxHeader(tape)) {
      error = "it is not a TZX file";
      return false;
    } else if (!checkTzxStructure(tape.data(), tape.size(), error)) {
      error = "damaged TZX file: " + error;
      return false;
    }
    const std::size_t oldSize = tape.size();
    const std::vector<uint8_t> block = tzxRecordingBlock(name, bytes, count, kTzxPauseMs);
    tape.insert(tape.end(), block.begin(), block.end());
    // The whole tape once, as LOAD will read it: what the old part does not pass was never
    // readable; what only the whole does not, the new recording would spoil.
    Tape added;
    std::string why;
    if (tape.size() > kMaxTapeFileBytes || !readTzx(tape.data(), tape.size(), added, why)) {
      Tape old;
      if (oldSize > tzxHeader().size() && !readTzx(tape.data(), oldSize, old, error)) return false;
      error = "with this recording LOAD would not read it (" +
              (why.empty() ? "larger than " + std::to_string(kMaxTapeFileBytes >> 20) + " MB" : why) +
              "); start another tape";
      return false;
    }
    added = Tape{};
    const FileOutcome written = file.replace([&](FileSink& sink, std::string&) {
      return sink.write(tape.data(), tape.size());
    });
    if (!written.ok) error = "cannot write it: " + written.reason;
    return written.ok;
  }
};

class WavRecorder final : public LockedRecorder {
 public:
  using LockedRecorder::LockedRecorder;

 protected:
  bool append(FileUpdate& file, const std::vector<uint8_t>& name, const uint8_t* bytes,
              std::size_t count, std::string& error) override {
    Tape recording;
    appendZx81Recording(recording, name, bytes, count);
    recording.append(false, kZx81BitSilence);  // the ROM's last bit's silence, written out
    return appendRecordingToWav(file, recording, kAudioSaveRate, error);
  }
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
