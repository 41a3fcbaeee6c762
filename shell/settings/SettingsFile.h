#pragma once

// The settings file, $XDG_CONFIG_HOME/zx81/zx81.conf (~/.config/zx81/zx81.conf without it):
// long options one a line, "ram = 32", "chroma = on", comments from '#'. The file gives
// the option parser its defaults; the command line overrides them.

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zx81 {

struct Setting {
  int line = 0;
  std::string key;    // the long option without its dashes
  std::string value;  // "on" / "off" for a flag
};

struct SettingsText {
  std::vector<Setting> settings;
  std::vector<std::string> problems;  // "LINE: why", one for each line skipped
};

// A settings file beyond this is not read: nobody writes 64 KB of options by hand.
inline constexpr std::size_t kSettingsFileLimit = 64 * 1024;

// The folder of the settings and the recent-files list; empty when neither
// XDG_CONFIG_HOME nor HOME says where it is.
std::string settingsDirectory();
std::string settingsFilePath();  // empty as settingsDirectory is

// The file's text; a missing file is an empty one. False, with the reason, when it cannot
// be used (not a regular file, too large, not text).
bool readSettingsFile(const std::string& path, std::string& text, std::string& problem);

SettingsText parseSettingsText(std::string_view text);

// The command-line words a setting stands for: {"--ram", "32"}, {"--chroma"} for "on",
// nothing for "off" (or the option's opposite, {"--unpaced"}, where there is one).
std::vector<std::string> settingArguments(const Setting& setting);

// Whether the command line (without the program's name) gives the option itself, or one
// that stands against it (--unpaced against paced = on).
bool commandLineGives(const std::vector<std::string>& arguments, const std::string& key);

// Options a settings file may not give: they end the program or name the file itself.
bool isForbiddenSetting(const std::string& key);
// Options that shape a window, left out of a headless run.
bool isWindowSetting(const std::string& key);

// The text with the keys given set to their values: a line that sets one gets the new
// value (its comment kept), the others stay as they were, new keys are added at the end;
// a key given an empty value loses its lines.
std::string updatedSettingsText(std::string_view text,
                                const std::vector<std::pair<std::string, std::string>>& values);

// Writes the values into the settings file (creating its folder), through a temporary
// file renamed into place; false, with the reason, when it cannot.
bool saveSettings(const std::string& path,
                  const std::vector<std::pair<std::string, std::string>>& values,
                  std::string& error);

}  // namespace zx81
