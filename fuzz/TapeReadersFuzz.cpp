// libFuzzer target: any bytes as a TZX file, a sound file or a program file, then every
// recording on the tape decoded as LOAD would. Nothing may crash, hang or read out of
// bounds; a tape that cannot be read only gives a reason.

#include <cstddef>
#include <cstdint>
#include <string>

#include "FuzzSupport.h"
#include "machine/tape/Zx81TapeEncoding.h"
#include "machine/tape/formats/TapeFiles.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  using namespace zx81;
  if (size == 0) return 0;
  // The first byte picks the reader; the rest is the file.
  static const TapeFileKind kinds[] = {TapeFileKind::Tzx, TapeFileKind::Audio,
                                       TapeFileKind::ProgramFile, TapeFileKind::Other};
  const TapeFileKind kind = kinds[data[0] % 4];
  Tape tape;
  std::string error;
  if (!readTapeBytes(kind, "fuzz", data + 1, size - 1, tape, error)) {
    ZX81_FUZZ_CHECK(!error.empty());
    return 0;
  }
  std::size_t level = 0;
  Zx81Recording recording;
  while (decodeZx81Recording(tape, level, recording)) {
    ZX81_FUZZ_CHECK(recording.endLevel > level);  // the tape must move on
    level = recording.endLevel;
    zx81LoadLength(recording.bytes, 0x4400);
  }
  return 0;
}
