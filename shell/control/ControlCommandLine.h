#pragma once

// The control channels' options on the command line.

#include <CLI/CLI.hpp>

#include <string>

#include "shell/control/ControlOptions.h"

namespace zx81 {

void addControlOptions(CLI::App& app, ControlOptions& options);

// Why the options cannot be used together, or empty.
std::string controlOptionsProblem(const ControlOptions& options);

}  // namespace zx81
