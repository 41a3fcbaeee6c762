// A program file of any content loaded by LOAD "" typed at the ROM's prompt, then a bounded
// run of the ROM over it (0.2 emulated seconds): no memory error, no hang, and the
// protected ROM area unchanged but for the report byte the file traps set. The machine is
// taken once to the moment the ROM reaches the LOAD trap; every input starts from there.

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <initializer_list>
#include <fstream>
#include <memory>
#include <string>

#include "fuzz/FuzzSupport.h"
#include "host/ScanCodes.h"

using namespace zx81;

namespace {

// $ZX81_ROM, else the ROM of the shared inputs ($ZX81_SHARED_DIR or the configured folder);
// without it the run is over empty memory.
std::string romPath() {
  if (const char* rom = std::getenv("ZX81_ROM")) return rom;
  const char* shared = std::getenv("ZX81_SHARED_DIR");
  return std::string(shared && *shared ? shared : ZX81_SHARED_DIR) + "/roms/Zx81.Rom";
}

struct Snapshot {
  AddressSpace memory;
  Z80Registers regs;
  int32_t tStates;
  MachineState state;
  VideoState video;
};

void take(const Zx81Machine& m, Snapshot& s) {
  s.memory = m.cpu.memory;
  s.regs = m.cpu.regs;
  s.tStates = m.cpu.tStateCounter;
  s.state = m.state;
  s.video = m.video;
}

// Holds the keys for six frames and releases them for eight, as --type does.
void tap(Zx81Machine& m, KeyStateTable& keys, std::initializer_list<uint8_t> codes) {
  for (uint8_t code : codes) keys[code] = 0x80;
  fuzz::runScanLines(m, 6 * 310);
  for (uint8_t code : codes) keys[code] = 0;
  fuzz::runScanLines(m, 8 * 310);
}

void restore(Zx81Machine& m, const Snapshot& s) {
  m.cpu.memory = s.memory;
  m.cpu.regs = s.regs;
  m.cpu.tStateCounter = s.tStates;
  m.state = s.state;
  m.video = s.video;
}

}  // namespace

// The input's file, in a directory of its own that goes when the run ends.
struct InputFile {
  std::string directory, path;
  InputFile() {
    // In memory where there is a tmpfs: every SAVE is flushed to the disk.
    std::string pattern = fuzz::scratchDirectory() + "/zx81-fuzz-load-XXXXXX";
    directory = mkdtemp(pattern.data());
    path = directory + "/input.P";
  }
  ~InputFile() {
    std::error_code ignored;
    std::filesystem::remove_all(directory, ignored);
  }
};

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static KeyStateTable keys{};
  static fuzz::FuzzHooks hooks;
  static const InputFile input;
  const std::string& file = input.path;
  static std::unique_ptr<Zx81Machine> machine;
  static auto booted = std::make_unique<Snapshot>();
  static bool atTrap = false;
  if (!machine) {
    machine = std::make_unique<Zx81Machine>(keys, hooks);
    machine->romPath = romPath();
    // What the programs SAVE goes beside the input, not into the directory the run was
    // started in.
    machine->programDirectory = input.directory;
    machine->resetMachine();
    if (machine->romBytesRead == 0) {
      std::fprintf(stderr, "program-load: no ROM at %s; running over empty memory\n",
                   machine->romPath.c_str());
    }
    machine->rebuildKeyboardRows();
    Zx81Machine& m = *machine;
    fuzz::runScanLines(m, 3 * fuzz::kLinesPerSecond);  // to the prompt
    // LOAD "" and NEWLINE, then on to the trap opcode at 0x0343.
    tap(m, keys, {scan::J});
    tap(m, keys, {scan::RightShift, scan::P});
    tap(m, keys, {scan::RightShift, scan::P});
    keys[scan::Enter] = 0x80;
    for (uint32_t lines = 0; m.cpu.regs.PC != 0x0343 && lines < 2 * fuzz::kLinesPerSecond;) {
      m.runInstruction();
      if (m.cpu.tStateCounter >= kScanLineTStates) {
        m.finishScanLine();
        if (++lines % 256 == 0) m.rebuildKeyboardRows();
      }
    }
    keys[scan::Enter] = 0;
    m.rebuildKeyboardRows();
    atTrap = m.cpu.regs.PC == 0x0343;
    if (!atTrap) std::fprintf(stderr, "program-load: the ROM did not reach LOAD; calling it\n");
    take(m, *booted);
  }
  Zx81Machine& m = *machine;
  restore(m, *booted);
  // Both instruction sets, chosen by the input's length.
  m.cpuMode = size & 1 ? CpuMode::Full : CpuMode::Strict;

  std::ofstream(file, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  m.setProgramName(file);
  if (atTrap) {
    m.runInstruction();  // the trap: LOAD "" reads the argument's file
  } else {
    constexpr uint16_t kName = 0x7F00;  // an empty name: the ZX81 quote
    m.cpu.memory.bytes[kName] = 11;
    m.cpu.regs.DE = kName;
    m.loadTrap();
  }
  const bool loaded = m.cpu.memory.bytes[Zx81Machine::kReportAddress] == Zx81Machine::kReportOk;
  ZX81_FUZZ_CHECK(loaded == (size > 0));
  if (loaded) {
    const std::size_t fit = std::min<std::size_t>(size, AddressSpace::kSize - 0x4009);
    ZX81_FUZZ_CHECK(std::memcmp(m.cpu.memory.bytes + 0x4009, data, fit) == 0);
  }

  fuzz::runScanLines(m, fuzz::kLinesPerSecond / 5);

  // Processor writes below 0x2000 are skipped; only the traps' report byte may change.
  m.cpu.memory.bytes[Zx81Machine::kReportAddress] = booted->memory.bytes[Zx81Machine::kReportAddress];
  ZX81_FUZZ_CHECK(std::memcmp(m.cpu.memory.bytes, booted->memory.bytes, 0x2000) == 0);
  return 0;
}
