#pragma once

// The command line as zx81 would parse it, with what it printed, for option tests.

#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "shell/CommandLine.h"

namespace zx81::test {

struct ParsedCommandLine {
  std::optional<int> exit;  // nullopt: the emulator would run
  CommandLine options;
  std::string out, err;
};

// args without the program name.
inline ParsedCommandLine parseArguments(std::vector<std::string> args) {
  args.insert(args.begin(), "zx81");
  std::vector<const char*> argv;
  for (const auto& a : args) argv.push_back(a.c_str());
  ParsedCommandLine parsed;
  std::ostringstream out, err;
  parsed.exit = parseCommandLine(static_cast<int>(argv.size()), argv.data(), parsed.options, out, err);
  parsed.out = out.str();
  parsed.err = err.str();
  return parsed;
}

}  // namespace zx81::test
