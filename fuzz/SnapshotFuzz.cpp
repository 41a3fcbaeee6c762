// A snapshot file of any content read and restored into a machine, then a bounded run of
// what it restored (0.05 emulated seconds): no memory error, no hang; a snapshot that is
// refused leaves the machine exactly as it was, and one that is taken comes out again
// byte for byte when saved. The machine has the add-ons the snapshot's shape names (as the
// command line fits them), or every add-on when the shape names none it knows, so that
// each device's own section is read too. Each input is tried as it is and with its length and CRC-32
// made to match, so that mutations reach the sections behind the checksum.

#include <zlib.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "fuzz/FuzzSupport.h"
#include "machine/Snapshot.h"
#include "machine/devices/DeviceOptions.h"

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

// A fresh 16K machine with these add-ons, and its snapshot; one of each set, kept.
struct Rig {
  std::unique_ptr<Zx81Machine> machine;
  std::vector<uint8_t> fresh;
};

Rig& rigFor(const DeviceOptions& devices, const std::string& key) {
  static KeyStateTable keys{};
  static fuzz::FuzzHooks hooks;
  static std::map<std::string, Rig> rigs;
  Rig& rig = rigs[key];
  if (!rig.machine) {
    rig.machine = std::make_unique<Zx81Machine>(keys, hooks);
    rig.machine->romPath = "/nonexistent/zx81-fuzz.rom";
    rig.machine->fitAddOns(devices);
    rig.machine->resetMachine();
    rig.fresh = encoded(*rig.machine);
  }
  return rig;
}

DeviceOptions everyAddOn() {
  DeviceOptions all;
  all.kempstonJoystick = true;
  all.zxPrinter = true;
  all.characterBoard = CharacterBoard::Chr128;
  all.chroma81 = true;
  all.sound = SoundBoards{true, true, true, true};
  return all;
}

void tryInput(const uint8_t* data, size_t size) {
  SnapshotFile file;
  std::string error;
  const bool decoded = decodeSnapshot(data, size, file, error);
  DeviceOptions devices;
  std::string key;
  SnapshotShape shape;
  std::string ignored;
  if (decoded && readSnapshotShape(file, shape, ignored) && deviceOptionsFor(shape.devices, devices)) {
    for (const std::string& name : shape.devices) key += name + ",";
  } else {
    devices = everyAddOn();
    key = "every";
  }
  Rig& rig = rigFor(devices, key);
  Zx81Machine* machine = rig.machine.get();
  const std::vector<uint8_t>& fresh = rig.fresh;
  // Every input starts from the same fresh 16K machine.
  SnapshotFile start;
  std::string why;
  ZX81_FUZZ_CHECK(decodeSnapshot(fresh.data(), fresh.size(), start, why));
  ZX81_FUZZ_CHECK(restoreMachine(*machine, start, noTape).ok);

  if (!decoded) {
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
