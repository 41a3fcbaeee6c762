// core-bench: runs one CPU-bound Z80 workload (bench/workload.asm) to the end on this core
// (flat configuration) in its strict and its full mode and on the reference Z80
// (libz80ex), and prints the emulated MHz of each and each mode's ratio to the reference.
// All runs must print the same output after the same number of T-states, or the figures
// mean nothing and the benchmark fails.
//
// usage: core-bench [WORKLOAD.COM] [--repeat N]   (best of N runs each, default 3)
// A workload that the strict mode cannot run (build/core-fixtures/exerciser-full.com)
// compares the full mode alone.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "core/FlatBus.h"
#include "tests/core/CpmOracle.h"

namespace {

struct Result {
  std::string output;
  uint64_t tStates = 0;
  double seconds = 0;
  bool illegal = false;
};

// This core under the same conventions as cpm-run: the loop checks PC for 0 and 5 before
// every instruction, as the reference's loop does.
template <class Mode>
Result runOurs(const std::vector<uint8_t>& program) {
  zx81::FlatBus bus;
  auto cpu = std::make_unique<zx81::FlatCore>(&bus);
  auto& mem = cpu->memory.bytes;
  std::memset(mem, 0, sizeof mem);
  std::memcpy(mem + 0x0100, program.data(), program.size());
  mem[0x0005] = 0xC9;
  mem[0x0006] = 0x00;
  mem[0x0007] = 0xF0;
  cpu->regs.SP = 0xF000;
  cpu->push(0x0000);
  cpu->regs.PC = 0x0100;

  Result r;
  const auto start = std::chrono::steady_clock::now();
  bool running = true;
  while (running) {
    cpu->tStateCounter = 0;
    for (;;) {
      const uint16_t pc = cpu->regs.PC;
      if (pc <= 5) {
        if (pc == 0) {
          running = false;
          break;
        }
        if (pc == 5) {
          if (cpu->regs.C == 2) r.output.push_back(static_cast<char>(cpu->regs.E));
          if (cpu->regs.C == 9) {
            uint16_t a = cpu->regs.DE;
            for (unsigned n = 0; n < 0x10000 && mem[a] != '$'; ++n, ++a) {
              r.output.push_back(static_cast<char>(mem[a]));
            }
          }
        }
      }
      cpu->template runInstruction<Mode>();
      if (bus.illegal) {
        r.illegal = true;
        running = false;
        break;
      }
      if (cpu->tStateCounter >= (1 << 30)) break;
    }
    r.tStates += static_cast<uint64_t>(cpu->tStateCounter);
  }
  r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return r;
}

Result runReference(const std::vector<uint8_t>& program) {
  auto ref = std::make_unique<zx81::oracle::CpmReference>();
  ref->load(program);
  Result r;
  const auto start = std::chrono::steady_clock::now();
  ref->run();
  r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  r.output = ref->output();
  r.tStates = ref->tStates();
  return r;
}

double mhz(const Result& r) { return static_cast<double>(r.tStates) / r.seconds / 1e6; }

}  // namespace

int main(int argc, char** argv) {
  std::string path = ZX81_BENCH_WORKLOAD;
  int repeat = 3;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--repeat") == 0 && i + 1 < argc) {
      repeat = std::atoi(argv[++i]);
      if (repeat < 1) repeat = 1;
    } else {
      path = argv[i];
    }
  }
  std::ifstream in(path, std::ios::binary);
  const std::vector<uint8_t> program{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  if (program.empty() || program.size() > 0xF000 - 0x0100) {
    std::fprintf(stderr, "core-bench: cannot use workload %s\n", path.c_str());
    return 2;
  }

  Result strict;
  Result full;
  Result ref;
  for (int i = 0; i < repeat; ++i) {
    Result o = runOurs<zx81::StrictZ80>(program);
    if (i == 0 || o.seconds < strict.seconds) strict = o;
    Result u = runOurs<zx81::FullZ80>(program);
    if (i == 0 || u.seconds < full.seconds) full = u;
    Result f = runReference(program);
    if (i == 0 || f.seconds < ref.seconds) ref = f;
  }

  // The output itself when it is one line, else its first line and the number of lines.
  const auto line = [](const char* name, const Result& r) {
    std::string shown = r.output;
    const std::size_t lines = static_cast<std::size_t>(std::count(shown.begin(), shown.end(), '\n'));
    if (lines > 1) shown = shown.substr(0, shown.find('\n')) + " ... (" + std::to_string(lines) + " lines)\n";
    std::printf("%-12s: %12llu T-states in %.3f s = %8.1f emulated MHz, output %s", name,
                static_cast<unsigned long long>(r.tStates), r.seconds, mhz(r), shown.c_str());
  };
  std::printf("workload: %s (best of %d runs each)\n", path.c_str(), repeat);
  const auto agrees = [&](const Result& r) {
    return !r.illegal && r.output == ref.output && r.tStates == ref.tStates;
  };
  // A workload with undocumented opcodes (the full exerciser, say) stops the strict mode:
  // then only the full mode is compared.
  if (strict.illegal) {
    std::printf("%-12s: stopped at an opcode outside the documented set\n", "strict mode");
  } else {
    line("strict mode", strict);
  }
  line("full mode", full);
  line("libz80ex", ref);
  if (strict.illegal) {
    std::printf("ratio       : full %.2fx the reference\n", mhz(full) / mhz(ref));
  } else {
    std::printf("ratio       : strict %.2fx, full %.2fx the reference (full / strict %.3f)\n",
                mhz(strict) / mhz(ref), mhz(full) / mhz(ref), mhz(full) / mhz(strict));
  }
  if (!agrees(full) || (!strict.illegal && !agrees(strict))) {
    std::fprintf(stderr, "core-bench: the cores did not do the same work\n");
    return 1;
  }
  return 0;
}
