// From a ZX81 name to a file: whatever the name, a path it leads to lies inside the start
// directory, and neither LOAD nor SAVE reaches through the symbolic links planted there to
// the files outside. The PROGRAM argument's extension rule is checked on the same bytes.

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "fuzz/FuzzSupport.h"

using namespace zx81;

namespace {

constexpr char kCanary[] = "CANARY";

// start/ holds a real subdirectory and links to outside/, which holds the canary.
struct Directories {
  std::string base, start, outside;
  Directories() {
    // In memory where there is a tmpfs: every SAVE is flushed to the disk.
    std::string pattern = fuzz::scratchDirectory() + "/zx81-fuzz-names-XXXXXX";
    base = mkdtemp(pattern.data());
    start = base + "/start";
    outside = base + "/outside";
    mkdir(start.c_str(), 0755);
    mkdir(outside.c_str(), 0755);
    mkdir((start + "/REAL").c_str(), 0755);
    std::ofstream(outside + "/X.P") << kCanary;
    std::ofstream(start + "/REAL/Y.P") << "INSIDE";
    symlink(outside.c_str(), (start + "/A").c_str());
    symlink((outside + "/X.P").c_str(), (start + "/B.P").c_str());
  }
  ~Directories() {
    std::error_code ignored;
    std::filesystem::remove_all(base, ignored);
  }
  bool canaryIntact() const {
    std::ifstream in(outside + "/X.P");
    std::string text;
    in >> text;
    return text == kCanary;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const Directories dirs;
  static KeyStateTable keys{};
  static fuzz::FuzzHooks hooks;
  static auto machine = [] {
    auto m = std::make_unique<Zx81Machine>(keys, hooks);
    m->romPath = "/nonexistent/zx81-fuzz-no-rom";
    m->resetMachine();
    return m;
  }();
  Zx81Machine& m = *machine;
  if (size > 200) return 0;

  // The user's own path: only the final extension changes.
  const std::string argument(reinterpret_cast<const char*>(data), size);
  const std::string replaced = replaceFinalExtension(argument, "P");
  ZX81_FUZZ_CHECK(replaced.size() >= 2 && replaced.compare(replaced.size() - 2, 2, ".P") == 0);
  const std::size_t slash = argument.find_last_of("/\\");
  if (slash != std::string::npos) {
    ZX81_FUZZ_CHECK(replaced.compare(0, slash + 1, argument, 0, slash + 1) == 0);
  }

  // The bytes as ZX81 character codes at DE, as the ROM leaves a name.
  constexpr uint16_t kName = 0x7000;
  std::memset(m.cpu.memory.bytes + kName, 0x80, 256);
  std::memcpy(m.cpu.memory.bytes + kName, data, size);
  m.programDirectory = dirs.start;
  m.setProgramName("");
  m.cpu.regs.DE = kName;
  m.convertProgramName();

  const ProgramPath path = m.resolveProgramPath("P");
  if (path.usable()) {
    ZX81_FUZZ_CHECK(path.location.confined);
    ZX81_FUZZ_CHECK(isContainedPath(path.location.path));
    ZX81_FUZZ_CHECK(path.location.path.size() <= kMaxZx81FileName + 2);
  }

  // LOAD: nothing from outside reaches memory.
  std::memset(m.cpu.memory.bytes + 0x4009, 0, 16);
  m.cpu.regs.DE = kName;
  m.loadTrap();
  ZX81_FUZZ_CHECK(std::memcmp(m.cpu.memory.bytes + 0x4009, kCanary, sizeof kCanary - 1) != 0);

  // SAVE of one byte: the canary stays, and a file made inside is removed again.
  m.cpu.memory.bytes[0x4014] = 0x09;
  m.cpu.memory.bytes[0x4015] = 0x40;
  m.cpu.regs.HL = kName;
  m.saveNameTrap();
  m.saveTrap();
  ZX81_FUZZ_CHECK(dirs.canaryIntact());
  if (m.cpu.memory.bytes[Zx81Machine::kReportAddress] == Zx81Machine::kReportOk) {
    ZX81_FUZZ_CHECK(path.usable());
    const std::string saved = dirs.start + "/" + path.location.path;
    struct stat st {};
    ZX81_FUZZ_CHECK(lstat(saved.c_str(), &st) == 0 && S_ISREG(st.st_mode));
    if (saved != dirs.start + "/REAL/Y.P") unlink(saved.c_str());
  }
  return 0;
}
