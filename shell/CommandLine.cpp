#include "shell/CommandLine.h"

#include <CLI/CLI.hpp>

#include <cmath>
#include <ostream>

#ifndef ZX81_VERSION
#define ZX81_VERSION "0.1.0"
#endif

namespace zx81 {

std::optional<int> parseCommandLine(int argc, const char* const* argv, CommandLine& options,
                                    std::ostream& out, std::ostream& err) {
  CLI::App app{"zx81 - a Sinclair ZX81 emulator. Escape ends it; F10 opens the debugger.",
               "zx81"};
  std::string program;
  app.add_option("PROGRAM", program,
                 "program file that LOAD \"\" reads (name without extension: .P, then .81)");
  app.add_option("--rom", options.emulator.romPath, "the 8 KB ZX81 ROM image")
      ->capture_default_str();
  app.add_flag("--paced", options.emulator.paced,
               "start at the ZX81's own speed instead of as fast as possible");
  app.add_option("--scale", options.scale, "whole window scale factor (default: fits)")
      ->check(CLI::Range(1, 32));
  app.add_flag("--fullscreen", options.fullscreen, "use the whole screen");
  app.add_flag("--headless", options.headless, "no window: for tests and scripts");
  double seconds = 0;
  CLI::Option* runFor =
      app.add_option("--run-for", seconds, "stop after this many emulated seconds")
          ->check(CLI::PositiveNumber);
  app.add_option("--screenshot", options.emulator.screenshotPath,
                 "at the end, write the screen to this PNG file");
  std::string typed;
  CLI::Option* type =
      app.add_option("--type", typed, "keys to press in emulated time (see README)");
  std::string cpu = "strict";
  app.add_option("--cpu", cpu,
                 "processor: strict (documented opcodes only; any other opens the debugger) "
                 "or full (every opcode as an NMOS Z80)")
      ->check(CLI::IsMember({"strict", "full"}))
      ->capture_default_str();
  app.set_version_flag("--version", std::string("zx81 ") + ZX81_VERSION);

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    const int code = app.exit(e, out, err);
    return code == 0 ? 0 : kExitUsage;
  }
  if (!program.empty()) options.emulator.programName = program;
  options.emulator.cpuMode = *parseCpuMode(cpu);
  if (runFor->count() > 0) {
    const double lines = std::ceil(seconds * kScanLinesPerSecond);
    if (!(lines >= 1) || lines > 1e15) {
      err << "--run-for: " << seconds << " is not a usable number of seconds\n";
      return kExitUsage;
    }
    options.emulator.runForLines = static_cast<uint64_t>(lines);
  }
  if (type->count() > 0) {
    KeyScriptParse parsed = parseKeyScript(typed);
    if (!parsed.error.empty()) {
      err << "--type: " << parsed.error << "\n";
      return kExitUsage;
    }
    options.typed = std::move(parsed.strokes);
  }
  return std::nullopt;
}

}  // namespace zx81
