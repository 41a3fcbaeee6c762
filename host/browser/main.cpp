// The emulator in a web page: the command line comes from the page's address (its args
// parameter), the files it names are in the page's file system, and the window is the
// page's canvas. Everything else is the native program's.

#include <iostream>
#include <memory>

#include "host/HeadlessHost.h"
#include "host/browser/BrowserHost.h"
#include "shell/CommandLine.h"
#include "shell/Emulator.h"
#include "shell/KeyScript.h"

int main(int argc, char** argv) {
  using namespace zx81;
  CommandLine options;
  if (const auto code = parseCommandLine(argc, argv, options, std::cout, std::cerr)) {
    return *code;
  }
  if (options.control.any()) {
    std::cerr << "zx81: the control channels (--control, --gdb, --mcp) need a network and "
                 "a terminal, which the page has not: run the native program for them\n";
    return 2;
  }

  std::unique_ptr<Host> host;
  if (options.headless) {
    host = std::make_unique<HeadlessHost>();
  } else {
    std::string error;
    SdlOptions window;
    window.scale = options.scale > 0 ? options.scale : 3;
    window.title = "zx81";
    window.joystickFitted =
        options.emulator.cursorJoystick || options.emulator.devices.kempstonJoystick;
    host = BrowserHost::create(window, error);
    if (!host) {
      std::cerr << "zx81: " << error << '\n';
      return 1;
    }
  }

  std::unique_ptr<KeyScript> script;
  if (options.typed || options.autoload) {
    script = std::make_unique<KeyScript>(startUpStrokes(options));
  }
  Emulator emulator(*host, options.emulator, script.get());
  return emulator.run();
}
