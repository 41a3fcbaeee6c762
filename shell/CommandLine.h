#pragma once

// zx81 [options] [PROGRAM]

#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "shell/Emulator.h"
#include "shell/KeyScript.h"
#include "shell/control/ControlOptions.h"

namespace zx81 {

struct CommandLine {
  EmulatorOptions emulator;
  int scale = 0;  // 0: the largest whole factor that fits
  bool fullscreen = false;
  bool headless = false;
  bool autoload = false;  // LOAD "" typed as soon as the ROM takes keys
  std::optional<std::vector<KeyStroke>> typed;
  ControlOptions control;  // --control, --gdb, --mcp
};

inline constexpr int kExitUsage = 2;

// Fills options from argv. Returns nullopt when the program should run, otherwise the
// exit code: 0 after --help, --version or --list-tape (written to out; 1 for a tape that
// cannot be read), kExitUsage after a wrong option
// or value (explained on err).
std::optional<int> parseCommandLine(int argc, const char* const* argv, CommandLine& options,
                                    std::ostream& out, std::ostream& err);

// The keys the ROM is given at start-up: LOAD "" first with --autoload, then --type's.
std::vector<KeyStroke> startUpStrokes(const CommandLine& options);

}  // namespace zx81
