#pragma once

// Running build/zx81 as a process from a test: its exit code and output, files in the
// process's own temporary directory, and its screenshots read back as ZX81 text.

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "host/VgaPalette.h"
#include "machine/Zx81Machine.h"
#include "PngRead.h"
#include "support/DirectoryNames.h"
#include "support/ProcessTempDir.h"
#include "support/ScreenReader.h"
#include "support/SharedInputs.h"

namespace zx81::testing {

namespace fs = std::filesystem;

// Every emulator a test starts finds its settings in an empty folder of this process's
// own, so that no user's settings file changes a test.
inline const bool kNoUserSettings = [] {
  const std::string directory = zx81::test::processTempDir() + "no-user-settings";
  fs::create_directories(directory);
  ::setenv("XDG_CONFIG_HOME", directory.c_str(), 1);
  return true;
}();

struct ProcessRun {
  int exitCode = -1;
  std::string out, err;
};

inline std::string quote(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

inline std::string slurp(const fs::path& p) {
  std::ifstream in(p);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The emulator program the tests start. The wasm build's test programs run under node,
// where there is none to start (the browser build's emulator is the page): there a test
// that would start it ends here, skipped with the reason, instead of going on with the
// shell's "not found" as the emulator's answer. The skip is recorded, then the test body
// is left through the exception gtest takes for an already reported result.
inline std::string emulatorProgram() {
#ifdef __EMSCRIPTEN__
  static constexpr const char* kReason =
      "starts the emulator program (build/zx81) as a child process: the wasm build has none under node";
  [] { GTEST_SKIP() << kReason; }();
  throw ::testing::AssertionException(
      ::testing::TestPartResult(::testing::TestPartResult::kSkip, __FILE__, __LINE__, kReason));
#else
  return std::string(ZX81_BUILD_DIR) + "/zx81";
#endif
}

// Whether the named programs, which a test puts in front of the emulator (xvfb-run, say),
// are installed. Asked through the shell, a child process too: under node the test ends
// skipped here, as it would at the emulator's start.
inline bool haveCommands(const std::vector<std::string>& names) {
  emulatorProgram();
  std::string command = "true";
  for (const std::string& name : names) command += " && command -v " + quote(name) + " >/dev/null 2>&1";
  return std::system(command.c_str()) == 0;
}

// launcher, when given, goes in front of the command (xvfb-run for the window).
inline ProcessRun runEmulator(const std::string& arguments, const std::string& launcher = "") {
  const fs::path dir = fs::path(zx81::test::processTempDir()) / "shell-process";
  fs::create_directories(dir);
  // ctest runs tests in parallel processes: every test keeps its own output files.
  std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
  for (char& c : name) c = c == '/' ? '_' : c;  // parameterised cases: Name/Case
  const fs::path out = dir / (name + ".out");
  const fs::path err = dir / (name + ".err");
  const std::string command = launcher + quote(emulatorProgram()) + " " + arguments +
                              " </dev/null >" + quote(out.string()) + " 2>" + quote(err.string());
  const int status = std::system(command.c_str());
  ProcessRun run;
  run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  run.out = slurp(out);
  run.err = slurp(err);
  return run;
}

inline std::string tempPath(const std::string& name) {
  const fs::path dir = fs::path(zx81::test::processTempDir()) / "shell-process";
  fs::create_directories(dir);
  fs::remove(dir / name);
  return (dir / name).string();
}

// A folder of the process's own, emptied, for a test's files.
inline fs::path emptyDir(const std::string& name) {
  const fs::path dir = fs::path(zx81::test::processTempDir()) / name;
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir;
}

using zx81::test::namesIn;

inline void writeText(const fs::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

inline std::string sharedRom() { return zx81::test::sharedRomPath(); }

// The screenshot as ZX81 text: black pixels are ink, the character set comes from the ROM
// file.
inline std::string screenText(const RgbPicture& picture) {
  std::vector<uint8_t> rom(8192);
  std::ifstream(sharedRom(), std::ios::binary).read(reinterpret_cast<char*>(rom.data()), 8192);
  BackBuffer buffer{};
  for (int y = 0; y < picture.height && y < 200; ++y) {
    for (int x = 0; x < picture.width && x < 320; ++x) {
      buffer[y * 320 + x] = picture.at(x, y) == vgaPalette()[0] ? 0 : 15;
    }
  }
  return zx81::test::joinScreenText(
      zx81::test::readScreenText(zx81::test::readScreenCodes(buffer, rom.data() + 0x1E00, 0)));
}

}  // namespace zx81::testing
