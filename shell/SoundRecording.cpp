#include "shell/SoundRecording.h"

#include "host/SafeFiles.h"
#include "machine/devices/sound/SampleIntegrator.h"
#include "machine/tape/formats/AudioTape.h"

namespace zx81 {

bool SoundRecording::open(const std::string& path, std::string& error) {
  path_ = path;
  runs_.clear();
  // Room for a minute of runs a sample long at once; the pages are only taken as runs
  // reach them.
  runs_.reserve(std::size_t{kSoundSampleRate} * 60);
  samples_ = 0;
  open_ = write(error);
  return open_;
}

bool SoundRecording::finish(std::string& error) {
  if (!open_) return true;
  open_ = false;
  return write(error);
}

bool SoundRecording::write(std::string& error) {
  std::vector<int16_t> samples;
  samples.reserve(static_cast<std::size_t>(samples_));
  for (const Run& r : runs_) samples.insert(samples.end(), r.count, r.level);
  std::vector<uint8_t> file;
  if (!encodeWav(samples, kSoundSampleRate, file, error)) return false;
  const FileOutcome written = replaceRegularFile(FileLocation::userPath(path_), file.data(), file.size());
  if (!written.ok) {
    error = "cannot write \"" + path_ + "\": " + written.reason;
    return false;
  }
  return true;
}

}  // namespace zx81
