// How much RAM is fitted from 0x4000, and what the addresses above it do.
//
// 16 (the default), 32 and 48: every address from 0x2000 up is RAM, as the emulator's map
// always had it. The ROM's memory test stops at 0x7FFF, so it finds 16K (RAMTOP 0x8000)
// in all three, as it does on a real ZX81 with a 32K or 48K pack.
//
// 1, 2 and 4: only that much RAM answers, and, as the partial address decoding of the
// ZX81's own RAM does, it repeats through the whole 16K area 0x4000-0x7FFF and again at
// 0xC000-0xFFFF (A15 is not decoded). Every processor write lands in all the copies, so
// every read of any copy sees it. 0x8000-0xBFFF then echoes the ROM (the unpatched image,
// as at 0x2000) and ignores writes. The ROM's test finds the first copy's end:
// RAMTOP 0x4400 with 1K.

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <string>

#include "machine/Zx81Machine.h"

namespace zx81 {

namespace {
constexpr uint32_t kRamStart = 0x4000;
constexpr uint32_t kEchoStart = 0xC000;  // the RAM area seen again with A15 set
}  // namespace

void Zx81Machine::setRamSize(int kilobytes) {
  // The mirroring below assumes a power of two above 0: any other size would never end.
  if (kilobytes != 1 && kilobytes != 2 && kilobytes != 4 && kilobytes != 16 && kilobytes != 32 &&
      kilobytes != 48) {
    throw std::invalid_argument("no RAM size of " + std::to_string(kilobytes) +
                                " KB: 1, 2, 4, 16, 32 or 48");
  }
  ramKilobytes_ = kilobytes;
  updateWriteSpan();
}

void Zx81Machine::updateWriteSpan() {
  // With less than 16K every write above 0x3FFF goes through writeOutsideDirectRam, and
  // so does every write from the lowest address a device watches.
  const uint32_t ramEnd = ramKilobytes_ >= 16 ? 0x10000 : kRamStart;
  const uint32_t end = std::min<uint32_t>(ramEnd, std::max<uint32_t>(devices_.lowestWatchedAddress(), 0x2000));
  cpu.directWriteSpan = end - 0x2000;
}

std::size_t Zx81Machine::memoryEndFrom(uint16_t address) const {
  if (ramKilobytes_ >= 16 || address < kRamStart) return AddressSpace::kSize;
  return kRamStart + static_cast<std::size_t>(ramKilobytes_) * 1024;
}

void Zx81Machine::writeOutsideDirectRam(uint16_t address, uint8_t value) {
  // Reached for addresses from 0x2000 up that a device watches, and with 1, 2 or 4K
  // fitted for every address from 0x4000 up. The memory first, then the device, which may
  // put its own register where a read sees it.
  storeOutsideDirectRam(address, value);
  if (!devices_.empty()) devices_.writeMemory(address, value, deviceClock());
}

void Zx81Machine::storeOutsideDirectRam(uint16_t address, uint8_t value) {
  if (ramKilobytes_ >= 16) {
    cpu.memory.bytes[address] = value;
    return;
  }
  if (address < kRamStart || (address >= 0x8000 && address < kEchoStart)) return;
  const uint32_t size = static_cast<uint32_t>(ramKilobytes_) * 1024;
  const uint32_t offset = address & (size - 1);
  uint8_t* bytes = cpu.memory.bytes;
  for (uint32_t copy = kRamStart + offset; copy < 0x8000; copy += size) {
    bytes[copy] = value;
    bytes[copy + 0x8000] = value;
  }
}

void Zx81Machine::mirrorFittedRam() {
  if (ramKilobytes_ >= 16) return;
  const uint32_t size = static_cast<uint32_t>(ramKilobytes_) * 1024;
  uint8_t* bytes = cpu.memory.bytes;
  for (uint32_t copy = kRamStart + size; copy < 0x8000; copy += size) {
    std::memcpy(bytes + copy, bytes + kRamStart, size);
  }
  std::memcpy(bytes + kEchoStart, bytes + kRamStart, 0x4000);
}

void Zx81Machine::fitRam() {
  if (ramKilobytes_ >= 16) return;
  uint8_t* bytes = cpu.memory.bytes;
  std::memcpy(bytes + 0x8000, bytes + 0x2000, 0x2000);
  std::memcpy(bytes + 0xA000, bytes + 0x2000, 0x2000);
  mirrorFittedRam();
}

}  // namespace zx81
