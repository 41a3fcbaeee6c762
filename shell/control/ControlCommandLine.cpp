#include "shell/control/ControlCommandLine.h"

#include "shell/control/LoopbackAddress.h"

namespace zx81 {

namespace {

std::string addressProblem(const std::string& text) {
  uint16_t port = 0;
  std::string error;
  return parseLoopbackAddress(text, port, error) ? std::string() : error;
}

}  // namespace

void addControlOptions(CLI::App& app, ControlOptions& options) {
  app.add_option("--control", options.control,
                 "take commands as JSON lines on standard input (stdio) or from one TCP client "
                 "on the loopback address (127.0.0.1:PORT); see README")
      ->type_name("stdio|127.0.0.1:PORT")
      ->check([](const std::string& text) { return text == "stdio" ? std::string() : addressProblem(text); });
  app.add_option("--control-token", options.token,
                 "a TCP control client must send this line first")
      ->type_name("TEXT");
  app.add_option("--gdb", options.gdb,
                 "serve the GDB remote protocol (Z80 registers as the mame.z80 feature) on "
                 "127.0.0.1:PORT")
      ->type_name("127.0.0.1:PORT")
      ->check(addressProblem);
  app.add_flag("--mcp", options.mcp,
               "serve the control commands as Model Context Protocol tools on standard input "
               "and output");
}

std::string controlOptionsProblem(const ControlOptions& options) {
  if (options.mcp && options.control == "stdio") {
    return "--mcp and --control stdio both want standard input: use --control 127.0.0.1:PORT beside --mcp";
  }
  if (!options.token.empty() && (options.control.empty() || options.control == "stdio")) {
    return "--control-token: the token is for --control 127.0.0.1:PORT";
  }
  uint16_t controlPort = 0;
  uint16_t gdbPort = 0;
  std::string ignored;
  if (!options.control.empty() && options.control != "stdio" && !options.gdb.empty() &&
      parseLoopbackAddress(options.control, controlPort, ignored) && parseLoopbackAddress(options.gdb, gdbPort, ignored) &&
      controlPort != 0 && controlPort == gdbPort) {
    return "--control and --gdb need ports of their own";
  }
  return {};
}

}  // namespace zx81
