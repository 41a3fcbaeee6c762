// Power-on state: memory and MachineState cleared, the ROM loaded, mirrored and patched.

#include <cstring>

#include "machine/Zx81Machine.h"

namespace zx81 {

namespace {

struct RomPatch {
  uint16_t address;
  uint8_t length;
  uint8_t bytes[4];
};

// Applied in this order; the traps are ED opcodes that the ED table routes to the machine.
constexpr RomPatch kRomPatches[] = {
    {0x0043, 2, {0xED, 0xFD}},              // EI; JP (HL) -> drawTextRow
    {0x0343, 2, {0xED, 0xFC}},              // LOAD -> loadTrap
    {0x0316, 2, {0xED, 0xFB}},              // SAVE -> saveTrap
    {0x02FC, 3, {0xED, 0xFA, 0x00}},        // SAVE's name -> saveNameTrap, then a NOP
    {0x02AD, 4, {0xED, 0xF9, 0x00, 0x00}},  // FAST-mode margin lines -> marginTrap, 2 NOPs
};

}  // namespace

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
  for (const RomPatch& patch : kRomPatches) {
    std::memcpy(cpu.memory.bytes + patch.address, patch.bytes, patch.length);
  }
  cpu.memory.bytes[AddressSpace::kGuard] = cpu.memory.bytes[0];

  fitRam();

  cpu.regs.refreshBit7 = 0x80;
  state.speedSetting = speed;
  applyColourScheme();
  devices_.reset(deviceClock());
}

}  // namespace zx81
