#include "shell/OutputChecks.h"

#include <ostream>

#include "host/SafeFiles.h"
#include "machine/SnapshotFormat.h"
#include "shell/Emulator.h"

namespace zx81 {

std::optional<int> checkOutputOptions(const EmulatorOptions& options, std::ostream& err) {
  if (!options.recordSoundPath.empty() && !options.devices.sound.any()) {
    // A recording of nothing would only replace the old file with silence.
    err << "--record-sound: \"" << options.recordSoundPath << "\" would record nothing: no sound board is fitted ("
        << (options.snapshot.loaded ? "the snapshot's machine has none" : "--sound none")
        << "); fit one with --sound\n";
    return 2;
  }
  const std::string& save = options.snapshot.savePath;
  if (!save.empty()) {
    if (!isSnapshotPath(save)) {
      err << "--snapshot-save: \"" << save << "\" must end in " << kSnapshotExtension << "\n";
      return 2;
    }
    const FileOutcome usable = checkWritable(FileLocation::userPath(save));
    if (!usable.ok) {
      err << "--snapshot-save: cannot write \"" << save << "\": " << usable.reason << "\n";
      return 2;
    }
  }
  return std::nullopt;
}

}  // namespace zx81
