#include "shell/settings/SettingsDefaults.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <ostream>
#include <sstream>

#include "shell/CommandLine.h"
#include "shell/MachinePresets.h"
#include "shell/settings/SettingsFile.h"

namespace zx81 {

namespace {

// A file of nothing but bad lines says so a few times, not thousands.
constexpr int kProblemsShown = 10;

// The parser's verdict on a command line, with what it would print kept aside.
bool parses(const std::vector<std::string>& argv, std::string& message) {
  std::vector<const char*> pointers;
  for (const std::string& a : argv) pointers.push_back(a.c_str());
  CommandLine ignored;
  std::ostringstream out, err;
  const auto code = parseCommandLine(static_cast<int>(pointers.size()), pointers.data(), ignored, out, err);
  message = err.str();
  while (!message.empty() && message.back() == '\n') message.pop_back();
  if (const std::size_t newline = message.find('\n'); newline != std::string::npos) {
    message = message.substr(0, newline);
  }
  return !code || *code == 0;
}

// The model the command line names (--machine NAME, --machine=NAME), or nullptr.
const MachinePreset* presetGiven(const std::vector<std::string>& arguments) {
  for (std::size_t i = 0; i < arguments.size() && arguments[i] != "--"; ++i) {
    const std::string& a = arguments[i];
    if (a == "--machine" && i + 1 < arguments.size()) return findMachinePreset(arguments[i + 1]);
    if (a.rfind("--machine=", 0) == 0) return findMachinePreset(a.substr(10));
  }
  return nullptr;
}

// A model named on the command line brings its RAM, TV and ROM: the file's stand aside
// (saved beside its own model, they would undo the one asked for now), but for a ROM of
// the model's file name, the user's copy of it.
bool leftToPreset(const Setting& setting, const MachinePreset& preset) {
  if (setting.key == "ram" || setting.key == "tv") return true;
  if (setting.key != "rom") return false;
  const std::string name = std::filesystem::path(setting.value).filename().string();
  const std::string romFile = preset.romFile;
  return !std::equal(name.begin(), name.end(), romFile.begin(), romFile.end(),
                     [](unsigned char a, unsigned char b) { return std::tolower(a) == std::tolower(b); });
}

}  // namespace

bool ignoresSettings(const std::vector<std::string>& argv) {
  for (std::size_t i = 1; i < argv.size() && argv[i] != "--"; ++i) {
    if (argv[i] == "--no-config") return true;
  }
  return false;
}

std::vector<std::string> argumentsWithSettings(const std::vector<std::string>& argv,
                                               const std::string& path, std::ostream& err) {
  if (path.empty() || argv.empty()) return argv;
  std::string text, problem;
  if (!readSettingsFile(path, text, problem)) {
    err << "zx81: settings file " << path << " not used: " << problem << "\n";
    return argv;
  }
  const std::vector<std::string> given(argv.begin() + 1, argv.end());
  const bool headless = commandLineGives(given, "headless");
  const MachinePreset* preset = presetGiven(given);
  SettingsText parsed = parseSettingsText(text);
  std::vector<std::string> problems = std::move(parsed.problems);
  std::vector<std::string> defaults;
  for (const Setting& setting : parsed.settings) {
    if (commandLineGives(given, setting.key)) continue;
    if (headless && isWindowSetting(setting.key)) continue;
    if (preset != nullptr && leftToPreset(setting, *preset)) continue;
    const std::vector<std::string> words = settingArguments(setting);
    if (words.empty()) continue;
    std::vector<std::string> alone{argv[0]};
    alone.insert(alone.end(), words.begin(), words.end());
    std::string message;
    if (!parses(alone, message)) {
      problems.push_back(std::to_string(setting.line) + ": " + message);
      continue;
    }
    defaults.insert(defaults.end(), words.begin(), words.end());
  }
  int shown = 0;
  for (const std::string& p : problems) {
    if (shown++ == kProblemsShown) {
      err << "zx81: " << path << ": " << problems.size() - kProblemsShown << " more lines skipped\n";
      break;
    }
    err << "zx81: " << path << ":" << p << "; line skipped\n";
  }
  if (defaults.empty()) return argv;
  std::vector<std::string> combined{argv[0]};
  combined.insert(combined.end(), defaults.begin(), defaults.end());
  combined.insert(combined.end(), given.begin(), given.end());
  // Settings that are right one by one can still clash together or with the command line
  // (chroma = on with --ram 4); the command line alone then goes on.
  std::string message, own;
  if (!parses(combined, message) && parses(argv, own)) {
    err << "zx81: settings file " << path << " not used with this command line: " << message << "\n";
    return argv;
  }
  return combined;
}

}  // namespace zx81
