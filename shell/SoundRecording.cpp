#include "shell/SoundRecording.h"

#include "host/SafeFiles.h"
#include "machine/devices/sound/SampleIntegrator.h"
#include "machine/tape/formats/AudioTape.h"

namespace zx81 {

bool SoundRecording::open(const std::string& path, std::string& error) {
  path_ = path;
  samples_.clear();
  // Room for a long recording at once: the pages are only taken as samples reach them, and
  // the samples are never copied to a larger place while the emulator runs.
  samples_.reserve(std::size_t{kSoundSampleRate} * kReservedSeconds);
  open_ = write(error);
  return open_;
}

bool SoundRecording::finish(std::string& error) {
  if (!open_) return true;
  open_ = false;
  return write(error);
}

bool SoundRecording::write(std::string& error) {
  std::vector<uint8_t> file;
  if (!encodeWav(samples_, kSoundSampleRate, file, error)) return false;
  const FileOutcome written = replaceRegularFile(FileLocation::userPath(path_), file.data(), file.size());
  if (!written.ok) {
    error = "cannot write \"" + path_ + "\": " + written.reason;
    return false;
  }
  return true;
}

}  // namespace zx81
