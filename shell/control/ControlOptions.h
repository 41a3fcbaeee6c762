#pragma once

// The command line's control channels: --control, --control-token, --gdb, --mcp.

#include <string>

namespace zx81 {

struct ControlOptions {
  std::string control;  // empty: none; "stdio"; or "127.0.0.1:PORT"
  std::string token;    // what a TCP client must send first; empty: nothing
  std::string gdb;      // empty: none; or "127.0.0.1:PORT"
  bool mcp = false;     // the Model Context Protocol on standard input and output

  bool any() const { return !control.empty() || !gdb.empty() || mcp; }
};

}  // namespace zx81
