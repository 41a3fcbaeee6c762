#pragma once

// The window title: the program's name and what the emulator is doing.

#include <string>

namespace zx81 {

struct TitleFacts {
  std::string program;     // the program name LOAD "" reads; empty: none
  bool paced = false;
  bool paused = false;
  bool debugger = false;
  std::string romProblem;  // empty: the ROM was read
  bool printing = false;   // the printer's motor runs
  bool menu = false;       // the menu is open
  friend bool operator==(const TitleFacts&, const TitleFacts&) = default;
};

// "zx81 - FROGGING.P - paced - paused": the program's file name without its directories.
std::string windowTitle(const TitleFacts& facts);

}  // namespace zx81
