// Power-on state: memory and MachineState cleared, the ROM loaded, mirrored and patched.

#include <cstring>

#include "machine/RomShortCuts.h"
#include "machine/Zx81Machine.h"

namespace zx81 {

std::size_t Zx81Machine::readFileToMemory(const std::string& path, uint16_t address) {
  return readFileToMemory(FileLocation::userPath(path), address).bytes;
}

ReadOutcome Zx81Machine::readFileToMemory(const FileLocation& location, uint16_t address) {
  // Read aside first: a read that fails half way must not leave half a file in memory.
  std::array<uint8_t, AddressSpace::kSize> staging;
  const std::size_t room = memoryEndFrom(address) - address;
  ReadOutcome outcome = readRegularFile(location, staging.data(), room);
  if (outcome.ok) std::memcpy(cpu.memory.bytes + address, staging.data(), outcome.bytes);
  if (outcome.ok && outcome.bytes != 0 && address >= 0x4000) mirrorFittedRam();
  return outcome;
}

void Zx81Machine::resetMachine() {
  const int32_t speed = state.speedSetting;
  clockBeforeReset_ += emulatedTStates();

  std::memset(cpu.memory.bytes, 0, sizeof cpu.memory.bytes);
  state = MachineState{};
  cpu.regs = Z80Registers{};
  cpu.tStateCounter = 0;
  cpu.indexedAddress = 0;
  cpu.regs.SP = 0xF000;
  cpu.regs.IFF1 = 1;
  cpu.regs.IFF2 = 1;
  state.pacingCounter = 1;
  keyboardReads.romRestarts();

  const ReadOutcome rom = readFileToMemory(FileLocation::userPath(romPath), 0x0000);
  romBytesRead = rom.bytes;
  romProblem = rom.ok ? std::string() : rom.reason;

  // The mirror keeps the file's own bytes: it is taken before the patches.
  std::memcpy(cpu.memory.bytes + 0x2000, cpu.memory.bytes, 0x2000);
  // Without a ROM file nothing but the traps runs in the empty memory: they are kept.
  romShortCuts = romBytesRead == 0 ? RomShortCuts{} : shortCutsForRom(cpu.memory.bytes);
  applyRomPatches(cpu.memory.bytes, romShortCuts);
  cpu.memory.bytes[AddressSpace::kGuard] = cpu.memory.bytes[0];

  fitRam();

  cpu.regs.refreshBit7 = 0x80;
  state.speedSetting = speed;
  applyColourScheme();
  devices_.reset(deviceClock());
}

}  // namespace zx81
