// cpm-run: runs a CP/M .COM program on the processor core in the flat 64 KB configuration,
// with just enough of the CP/M conventions for conformance programs:
//   - the program is loaded at 0x0100 and entered there, with a return address of 0x0000
//     on the stack;
//   - 0x0005 holds a RET (the BDOS entry) and the word at 0x0006 the top of memory;
//   - CALL 5 with C = 2 prints E, with C = 9 the "$"-terminated string at DE, on stdout;
//     C = 0 (warm boot) ends the run like a jump to 0x0000;
//   - reaching 0x0000 ends the run.
// --cpu strict (the default) runs the documented instruction set and stops at any other
// opcode; --cpu full runs every opcode as an NMOS Z80 does.
// Statistics go to stderr. Exit codes: 0 done (or --max-tstates reached), 1 illegal
// instruction, 2 bad arguments or unreadable file.

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "core/FlatBus.h"

namespace {

constexpr uint16_t kLoadAddress = 0x0100;
constexpr uint16_t kBdosEntry = 0x0005;
constexpr uint16_t kTopOfMemory = 0xF000;

void usage() {
  std::fprintf(stderr, "usage: cpm-run FILE.COM [--max-tstates N] [--cpu strict|full]\n");
}

bool parseCount(const char* text, uint64_t& out) {
  if (*text == '\0' || *text == '-') return false;
  char* end = nullptr;
  errno = 0;
  const unsigned long long v = std::strtoull(text, &end, 10);
  if (errno != 0 || *end != '\0') return false;
  out = v;
  return true;
}

// The BDOS functions the conformance programs use. Output is buffered by stdio and flushed
// at the end of the run (and on exit).
void bdos(zx81::FlatCore& cpu) {
  switch (cpu.regs.C) {
    case 2:
      std::fputc(cpu.regs.E, stdout);
      break;
    case 9: {
      uint16_t a = cpu.regs.DE;
      // A string without "$" stops after one trip round memory rather than for ever.
      for (unsigned n = 0; n < 0x10000; ++n, ++a) {
        const uint8_t ch = cpu.memory.bytes[a];
        if (ch == '$') break;
        std::fputc(ch, stdout);
      }
      break;
    }
    default:
      break;  // other functions do nothing; the RET at 0x0005 returns to the caller
  }
}

}  // namespace

int main(int argc, char** argv) {
  const char* path = nullptr;
  uint64_t maxTStates = 0;  // 0: no limit
  zx81::CpuMode mode = zx81::CpuMode::Strict;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--cpu") == 0) {
      const auto chosen = i + 1 < argc ? zx81::parseCpuMode(argv[i + 1]) : std::nullopt;
      if (!chosen) {
        std::fprintf(stderr, "cpm-run: --cpu needs strict or full\n");
        usage();
        return 2;
      }
      mode = *chosen;
      ++i;
      continue;
    }
    if (std::strcmp(argv[i], "--max-tstates") == 0) {
      if (i + 1 >= argc || !parseCount(argv[i + 1], maxTStates) || maxTStates == 0) {
        std::fprintf(stderr, "cpm-run: --max-tstates needs a positive whole number\n");
        usage();
        return 2;
      }
      ++i;
    } else if (argv[i][0] == '-' && argv[i][1] != '\0') {
      std::fprintf(stderr, "cpm-run: unknown option %s\n", argv[i]);
      usage();
      return 2;
    } else if (path == nullptr) {
      path = argv[i];
    } else {
      std::fprintf(stderr, "cpm-run: more than one program given\n");
      usage();
      return 2;
    }
  }
  if (path == nullptr) {
    usage();
    return 2;
  }

  zx81::FlatBus bus;
  auto cpu = std::make_unique<zx81::FlatCore>(&bus);
  std::memset(cpu->memory.bytes, 0, sizeof cpu->memory.bytes);

  std::FILE* f = std::fopen(path, "rb");
  if (f == nullptr) {
    std::fprintf(stderr, "cpm-run: cannot open %s: %s\n", path, std::strerror(errno));
    return 2;
  }
  const std::size_t room = kTopOfMemory - kLoadAddress;
  const std::size_t size = std::fread(cpu->memory.bytes + kLoadAddress, 1, room, f);
  const bool readError = std::ferror(f) != 0;
  const bool tooBig = !readError && size == room && std::fgetc(f) != EOF;
  std::fclose(f);
  if (readError) {
    std::fprintf(stderr, "cpm-run: cannot read %s\n", path);
    return 2;
  }
  if (tooBig) {
    std::fprintf(stderr, "cpm-run: %s does not fit below 0x%04X\n", path, kTopOfMemory);
    return 2;
  }

  auto& regs = cpu->regs;
  auto& mem = cpu->memory.bytes;
  mem[kBdosEntry] = 0xC9;  // RET
  mem[0x0006] = kTopOfMemory & 0xFF;
  mem[0x0007] = kTopOfMemory >> 8;
  regs.SP = kTopOfMemory;
  cpu->push(0x0000);  // a RET from the program ends the run
  regs.PC = kLoadAddress;

  // tStateCounter is 32-bit: run in chunks and fold each chunk into the 64-bit total.
  constexpr int32_t kChunk = 1 << 30;
  uint64_t total = 0;
  int exitCode = 0;
  bool illegal = false;
  uint16_t illegalAt = 0;

  const auto start = std::chrono::steady_clock::now();
  bool running = true;
  while (running) {
    int32_t limit = kChunk;
    if (maxTStates != 0) {
      const uint64_t left = maxTStates - total;
      if (left < static_cast<uint64_t>(limit)) limit = static_cast<int32_t>(left);
    }
    cpu->tStateCounter = 0;
    for (;;) {
      const uint16_t pc = regs.PC;
      if (pc <= kBdosEntry) {
        if (pc == 0) {
          running = false;
          break;
        }
        if (pc == kBdosEntry) {
          if (regs.C == 0) {
            running = false;
            break;
          }
          bdos(*cpu);
        }
      }
      if (mode == zx81::CpuMode::Full) cpu->runInstruction<zx81::FullZ80>();
      else cpu->runInstruction<zx81::StrictZ80>();
      if (bus.illegal) {
        illegal = true;
        illegalAt = pc;
        running = false;
        break;
      }
      if (cpu->tStateCounter >= limit) break;
    }
    total += static_cast<uint64_t>(cpu->tStateCounter);
    if (maxTStates != 0 && total >= maxTStates) running = false;
  }
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::fflush(stdout);

  if (illegal) {
    std::fprintf(stderr, "cpm-run: illegal instruction at 0x%04X\n", illegalAt);
    exitCode = 1;
  }
  const double mhz = seconds > 0 ? static_cast<double>(total) / seconds / 1e6 : 0.0;
  std::fprintf(stderr, "T-states: %llu  host seconds: %.3f  emulated MHz: %.1f\n",
               static_cast<unsigned long long>(total), seconds, mhz);
  return exitCode;
}
