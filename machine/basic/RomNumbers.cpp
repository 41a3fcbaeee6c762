#include "machine/basic/RomNumbers.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>

#include "core/FlatBus.h"

namespace zx81::basic {

namespace {

constexpr uint16_t kDecToFp = 0x14D9;
// CALL INT-TO-FP; CP '.': what the routine begins with in the ZX81 ROM.
constexpr std::array<uint8_t, 5> kDecToFpStart = {0xCD, 0x48, 0x15, 0xFE, 0x1B};
constexpr uint16_t kChAdd = 0x4016, kStkBot = 0x401A, kStkEnd = 0x401C, kMem = 0x401F;
constexpr uint16_t kMemBot = 0x405D;
constexpr uint16_t kText = 0x5000;       // the codes to read
constexpr uint16_t kStack = 0x7000;      // the calculator stack
constexpr uint16_t kReturn = 0x7F00;     // where the routine returns to: the end of the run
constexpr uint16_t kMachineStack = 0xFF00;
constexpr std::size_t kTextRoom = kStack - kText - 1;
constexpr uint64_t kStepLimit = 5'000'000;  // far beyond any number's conversion

}  // namespace

struct RomNumbers::Processor {
  FlatBus bus;
  FlatCore cpu{&bus};
  std::vector<uint8_t> rom;
};

RomNumbers::RomNumbers(std::unique_ptr<Processor> processor) : processor_(std::move(processor)) {}
RomNumbers::~RomNumbers() = default;

std::unique_ptr<RomNumbers> RomNumbers::fromImage(const std::vector<uint8_t>& rom, std::string& error) {
  if (rom.size() < 0x2000 ||
      !std::equal(kDecToFpStart.begin(), kDecToFpStart.end(), rom.begin() + kDecToFp)) {
    error = "it is not the ZX81 ROM whose number conversion (at 0x14D9) a listing needs";
    return nullptr;
  }
  auto processor = std::make_unique<Processor>();
  processor->rom.assign(rom.begin(), rom.begin() + 0x2000);
  return std::unique_ptr<RomNumbers>(new RomNumbers(std::move(processor)));
}

std::unique_ptr<RomNumbers> RomNumbers::fromFile(const std::string& path, std::string& error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = "cannot read the ROM image " + path + " (the ROM computes a listing's numbers)";
    return nullptr;
  }
  const std::vector<uint8_t> rom{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  auto numbers = fromImage(rom, error);
  if (!numbers) error = path + ": " + error;
  return numbers;
}

std::optional<NumberForm> RomNumbers::convert(const uint8_t* codes, std::size_t count) {
  auto& cpu = processor_->cpu;
  uint8_t* memory = cpu.memory.bytes;
  std::memset(memory, 0, 0x10000);
  std::memcpy(memory, processor_->rom.data(), processor_->rom.size());
  count = std::min(count, kTextRoom);
  std::memcpy(memory + kText, codes, count);
  memory[kText + count] = 0x76;  // the end of the line stops any number
  const auto poke16 = [memory](uint16_t at, uint16_t value) {
    memory[at] = value & 0xFF;
    memory[at + 1] = value >> 8;
  };
  poke16(kChAdd, kText);
  poke16(kStkBot, kStack);
  poke16(kStkEnd, kStack);
  poke16(kMem, kMemBot);
  cpu.regs = {};
  cpu.regs.IY = 0x4000;
  cpu.regs.SP = kMachineStack - 2;
  poke16(kMachineStack - 2, kReturn);
  cpu.regs.A = memory[kText];
  cpu.regs.PC = kDecToFp;
  for (uint64_t steps = 0; cpu.regs.PC != kReturn; ++steps) {
    // RST 8 is the ROM's error report (6: a number too big); anything else astray ends too.
    if (cpu.regs.PC == 0x0008 || steps > kStepLimit || processor_->bus.illegal) return std::nullopt;
    cpu.runInstruction();
    cpu.tStateCounter = 0;
  }
  const uint16_t stackEnd = static_cast<uint16_t>(memory[kStkEnd] | memory[kStkEnd + 1] << 8);
  const uint16_t chAdd = static_cast<uint16_t>(memory[kChAdd] | memory[kChAdd + 1] << 8);
  if (stackEnd != kStack + 5 || chAdd < kText || chAdd > kText + count) return std::nullopt;
  NumberForm form;
  std::copy(memory + kStack, memory + kStack + 5, form.bytes.begin());
  form.consumed = chAdd - kText;
  return form;
}

double numberValue(const uint8_t* bytes) {
  if (bytes[0] == 0) return 0.0;
  const uint32_t mantissa = (uint32_t{bytes[1]} << 24) | (uint32_t{bytes[2]} << 16) |
                            (uint32_t{bytes[3]} << 8) | bytes[4];
  const double fraction = static_cast<double>(mantissa | 0x80000000u) / 4294967296.0;
  const double value = std::ldexp(fraction, bytes[0] - 128);
  return (mantissa & 0x80000000u) ? -value : value;
}

}  // namespace zx81::basic
