#include <csignal>
#include <cstdio>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "host/HeadlessHost.h"
#include "host/SafeFiles.h"
#include "shell/CommandLine.h"
#include "shell/Emulator.h"
#include "shell/KeyScript.h"
#include "shell/BasicText.h"
#include "shell/NamedProgram.h"
#include "shell/PrefixedLines.h"
#include "shell/settings/SettingsDefaults.h"
#include "shell/settings/SettingsFile.h"
#include "shell/control/ControlLoop.h"

#ifdef ZX81_HAVE_SDL
#include "host/SdlHost.h"
#endif

int main(int argc, char** argv) {
  using namespace zx81;
  // A reader that has gone away (zx81 ... | head -1) must not end the emulator, its
  // window or its screenshot: a write to it fails instead.
  std::signal(SIGPIPE, SIG_IGN);
  std::vector<std::string> arguments(argv, argv + argc);
  if (!ignoresSettings(arguments)) arguments = argumentsWithSettings(arguments, settingsFilePath(), std::cerr);
  std::vector<const char*> words;
  for (const std::string& a : arguments) words.push_back(a.c_str());
  CommandLine options;
  {
    PrefixedLines lines(std::cerr, "zx81: ");
    std::ostream messages(&lines);
    if (const auto code = parseCommandLine(static_cast<int>(words.size()), words.data(), options, std::cout, messages)) {
      messages.flush();
      return *code;
    }
  }
  // Before the machine starts, as for --rom: a player must not wait for a D report.
  // A listing was tokenised, and any refusal reported, by parseCommandLine.
  const bool listing = options.emulator.programIsText || isListingPath(options.emulator.programName.value_or(""));
  if (options.autoload && !listing) {
    if (const std::string problem = namedProgramProblem(*options.emulator.programName); !problem.empty()) {
      std::fprintf(stderr, "zx81: %s\n", problem.c_str());
      return kExitUsage;
    }
  }

  if (!ignoresSettings(arguments)) options.emulator.settingsDirectory = settingsDirectory();
  options.emulator.keepRecentFiles = !options.headless;

  std::unique_ptr<Host> host;
  if (options.headless) {
    host = std::make_unique<HeadlessHost>();
  } else {
#ifdef ZX81_HAVE_SDL
    std::string error;
    SdlOptions window;
    window.scale = options.scale;
    window.fullscreen = options.fullscreen;
    window.title = "zx81";
    window.joystickFitted =
        options.emulator.cursorJoystick || options.emulator.devices.kempstonJoystick;
    host = SdlHost::create(window, error);
    if (!host) {
      std::fprintf(stderr, "zx81: %s; use --headless to run without a window\n",
                   error.c_str());
      return 1;
    }
#else
    std::fprintf(stderr, "zx81: built without a window; running headless\n");
    host = std::make_unique<HeadlessHost>();
#endif
  }

  // After the window, whose own SIGINT and SIGTERM handlers ask it to quit; the others (all
  // three headless) end the run as Escape does, with every output written.
  endOnSignals();

  std::unique_ptr<KeyScript> script;
  if (options.typed || options.autoload) {
    script = std::make_unique<KeyScript>(startUpStrokes(options));
  }
  Emulator emulator(*host, options.emulator, script.get());
  if (options.control.any()) return ControlLoop(emulator, options.control, options.headless).run();
  return emulator.run();
}
