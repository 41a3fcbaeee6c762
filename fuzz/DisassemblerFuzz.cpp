// The disassembler and the debugger screen over any memory: every instruction's text fits
// the listing's 17 columns, its length agrees with the next address, and the screen is
// drawn inside the frame.

#include <memory>
#include <vector>

#include "debugger/DebuggerScreen.h"
#include "debugger/Disassembler.h"
#include "fuzz/FuzzSupport.h"

using namespace zx81;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static KeyStateTable keys{};
  static fuzz::FuzzHooks hooks;
  static auto machine = std::make_unique<Zx81Machine>(keys, hooks);
  static std::vector<uint8_t> frame(320 * 200);
  if (size < 3) return 0;

  // The first two bytes choose the view address; the rest fills memory, repeated.
  const uint16_t view = static_cast<uint16_t>(data[0] | data[1] << 8);
  const uint8_t* fill = data + 2;
  const std::size_t fillSize = size - 2;
  uint8_t* memory = machine->cpu.memory.bytes;
  for (std::size_t a = 0; a < AddressSpace::kSize; ++a) memory[a] = fill[a % fillSize];
  memory[AddressSpace::kGuard] = memory[0];
  machine->cpu.regs.PC = view;

  TextOutputState out;
  out.frame = frame.data();
  drawDebuggerScreen(out, *machine, view);

  uint16_t address = view;
  for (int line = 0; line < kListingLines; ++line) {
    const DisassembledText d = disassembleToText(machine->cpu.memory, address);
    ZX81_FUZZ_CHECK(d.text.size() <= 17);
    ZX81_FUZZ_CHECK(d.length >= 1 && d.length <= kPrefixWalkLimit + 3);
    ZX81_FUZZ_CHECK(d.nextAddress == static_cast<uint16_t>(address + d.length));
    address = d.nextAddress;
  }
  return 0;
}
