// A snapshot file of any content read and restored into a machine, then a bounded run of
// what it restored (0.05 emulated seconds): no memory error, no hang; a snapshot that is
// refused leaves the machine exactly as it was, and one that is taken comes out again
// byte for byte when saved. Each input is tried as it is and with its length and CRC-32
// made to match, so that mutations reach the sections behind the checksum.

#include <zlib.h>

#include <memory>
#include <string>
#include <vector>

#include "fuzz/FuzzSupport.h"
#include "machine/Snapshot.h"

using namespace zx81;

namespace {

std::vector<uint8_t> encoded(const Zx81Machine& m) {
  SnapshotFile file;
  saveMachineSections(m, file.sections);
  return encodeSnapshot(file);
}

// No files are read: a tape the snapshot names is always gone.
std::shared_ptr<const Tape> noTape(const std::string&, std::string& error) {
  error = "not in a fuzz run";
  return nullptr;
}

void tryInput(const uint8_t* data, size_t size) {
  static KeyStateTable keys{};
  static fuzz::FuzzHooks hooks;
  static std::unique_ptr<Zx81Machine> machine;
  static std::vector<uint8_t> fresh;
  if (!machine) {
    machine = std::make_unique<Zx81Machine>(keys, hooks);
    machine->romPath = "/nonexistent/zx81-fuzz.rom";
    machine->resetMachine();
    fresh = encoded(*machine);
  }
  // Every input starts from the same fresh 16K machine.
  SnapshotFile start;
  std::string error;
  ZX81_FUZZ_CHECK(decodeSnapshot(fresh.data(), fresh.size(), start, error));
  ZX81_FUZZ_CHECK(restoreMachine(*machine, start, noTape).ok);

  SnapshotFile file;
  if (!decodeSnapshot(data, size, file, error)) {
    ZX81_FUZZ_CHECK(!error.empty());
    return;
  }
  const RestoreOutcome outcome = restoreMachine(*machine, file, noTape);
  if (!outcome.ok) {
    ZX81_FUZZ_CHECK(!outcome.error.empty());
    ZX81_FUZZ_CHECK(encoded(*machine) == fresh);
    return;
  }
  const std::vector<uint8_t> taken = encoded(*machine);
  SnapshotFile again;
  ZX81_FUZZ_CHECK(decodeSnapshot(taken.data(), taken.size(), again, error));
  ZX81_FUZZ_CHECK(restoreMachine(*machine, again, noTape).ok);
  ZX81_FUZZ_CHECK(encoded(*machine) == taken);
  fuzz::runScanLines(*machine, fuzz::kLinesPerSecond / 20);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  tryInput(data, size);
  if (size >= kSnapshotHeaderBytes + kSnapshotCrcBytes) {
    std::vector<uint8_t> sealed(data, data + size);
    for (int i = 0; i < 4; ++i) sealed[16 + i] = static_cast<uint8_t>(size >> (8 * i));
    const uint32_t crc = static_cast<uint32_t>(crc32(0L, sealed.data(), static_cast<uInt>(size - 4)));
    for (int i = 0; i < 4; ++i) sealed[size - 4 + i] = static_cast<uint8_t>(crc >> (8 * i));
    tryInput(sealed.data(), sealed.size());
  }
  return 0;
}
