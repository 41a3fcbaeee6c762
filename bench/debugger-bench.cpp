// The debugger screen drawn over memory of several kinds, in milliseconds per screen. Over
// memory full of DD and FD prefixes every listing line walks the whole prefix bound, so the
// template lookup runs about a million times per screen. The ratio compares each kind of
// memory with memory full of NOPs, measured in the same run.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <vector>

#include "debugger/DebuggerScreen.h"
#include "machine/Zx81Machine.h"

using namespace zx81;
using Clock = std::chrono::steady_clock;

namespace {

class NoHooks : public MachineHooks {
 public:
  void presentFrame() override {}
  void illegalInstruction() override {}
};

struct MemoryKind {
  const char* name;
  std::function<uint8_t(uint32_t)> byteAt;
};

// Best of several rounds, in milliseconds per screen.
double msPerScreen(Zx81Machine& machine, std::vector<uint8_t>& frame, int screens) {
  TextOutputState out;
  out.frame = frame.data();
  double best = 1e30;
  for (int round = 0; round < 5; ++round) {
    const auto start = Clock::now();
    for (int i = 0; i < screens; ++i) drawDebuggerScreen(out, machine, 0x4000);
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    best = std::min(best, ms / screens);
  }
  return best;
}

}  // namespace

int main() {
  KeyStateTable keys{};
  NoHooks hooks;
  auto machine = std::make_unique<Zx81Machine>(keys, hooks);
  std::vector<uint8_t> frame(320 * 200);
  std::mt19937 random(81);

  const MemoryKind kinds[] = {
      {"NOPs", [](uint32_t) { return uint8_t{0x00}; }},
      {"random bytes", [&](uint32_t) { return static_cast<uint8_t>(random()); }},
      {"all DD", [](uint32_t) { return uint8_t{0xDD}; }},
      {"DD and FD alternating", [](uint32_t a) { return uint8_t(a & 1 ? 0xFD : 0xDD); }},
  };

  double nops = 0;
  std::printf("%-24s %12s %10s\n", "memory", "ms/screen", "vs NOPs");
  for (const MemoryKind& kind : kinds) {
    for (uint32_t a = 0; a < AddressSpace::kSize; ++a) machine->cpu.memory.bytes[a] = kind.byteAt(a);
    machine->cpu.memory.bytes[AddressSpace::kGuard] = machine->cpu.memory.bytes[0];
    const double ms = msPerScreen(*machine, frame, 20);
    if (nops == 0) nops = ms;
    std::printf("%-24s %12.4f %9.1fx\n", kind.name, ms, ms / nops);
  }
  return 0;
}
