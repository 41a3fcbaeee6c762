#include "shell/settings/SettingsFile.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "host/SafeFiles.h"

namespace zx81 {

namespace {

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

bool isKey(std::string_view key) {
  if (key.empty() || key.size() > 40) return false;
  if (!std::isalnum(static_cast<unsigned char>(key.front()))) return false;
  return std::all_of(key.begin(), key.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
  });
}

// A '#' starts a comment at the line's start or after a blank, so a path may hold one.
std::size_t commentStart(std::string_view line) {
  for (std::size_t i = 0; i < line.size(); ++i) {
    if (line[i] == '#' && (i == 0 || line[i - 1] == ' ' || line[i - 1] == '\t')) return i;
  }
  return std::string_view::npos;
}

bool isOn(const std::string& v) { return v == "on" || v == "yes" || v == "true"; }
bool isOff(const std::string& v) { return v == "off" || v == "no" || v == "false"; }

// Options that stand against a flag: the flag's "off", and what on the command line
// overrides the flag's setting.
struct Opposite {
  const char* flag;
  const char* against;
};
constexpr Opposite kOpposites[] = {
    {"paced", "unpaced"},
    {"autoload", "no-autoload"},
};

// Splits "key = value" into its parts; false when the line is no setting.
bool splitSetting(std::string_view line, std::string& key, std::string& value) {
  const std::size_t equals = line.find('=');
  std::string_view k = trim(line.substr(0, equals));
  std::string_view v = equals == std::string_view::npos ? "on" : trim(line.substr(equals + 1));
  if (k.size() > 2 && k.substr(0, 2) == "--") k.remove_prefix(2);
  if (v.size() >= 2 && v.front() == '"' && v.back() == '"') v = v.substr(1, v.size() - 2);
  key = std::string(k);
  value = std::string(v);
  return isKey(k);
}

}  // namespace

std::string settingsDirectory() {
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  // The XDG rule: a relative path is to be ignored.
  if (xdg != nullptr && xdg[0] == '/') return std::string(xdg) + "/zx81";
  const char* home = std::getenv("HOME");
  if (home != nullptr && home[0] != '\0') return std::string(home) + "/.config/zx81";
  return {};
}

std::string settingsFilePath() {
  const std::string directory = settingsDirectory();
  return directory.empty() ? std::string() : directory + "/zx81.conf";
}

bool readSettingsFile(const std::string& path, std::string& text, std::string& problem) {
  text.clear();
  std::string bytes(kSettingsFileLimit, '\0');
  const ReadOutcome read =
      readRegularFile(FileLocation::userPath(path), reinterpret_cast<uint8_t*>(bytes.data()), bytes.size());
  if (!read.ok) {
    if (read.missing()) return true;
    problem = read.reason;
    return false;
  }
  if (read.fileSize > kSettingsFileLimit) {
    problem = "it holds " + std::to_string(read.fileSize) + " bytes, more than a settings file's " +
              std::to_string(kSettingsFileLimit);
    return false;
  }
  bytes.resize(read.bytes);
  if (bytes.find('\0') != std::string::npos) {
    problem = "it is not a text file";
    return false;
  }
  text = std::move(bytes);
  return true;
}

SettingsText parseSettingsText(std::string_view text) {
  SettingsText parsed;
  int number = 0;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    ++number;
    line = trim(line.substr(0, commentStart(line)));
    if (line.empty()) continue;
    Setting setting;
    setting.line = number;
    const bool control = std::any_of(line.begin(), line.end(), [](char c) {
      return static_cast<unsigned char>(c) < 0x20 && c != '\t';
    });
    if (control || !splitSetting(line, setting.key, setting.value)) {
      parsed.problems.push_back(std::to_string(number) + ": not a setting (write \"option = value\")");
      continue;
    }
    if (isForbiddenSetting(setting.key)) {
      parsed.problems.push_back(std::to_string(number) + ": --" + setting.key +
                                " is for the command line, not the settings file");
      continue;
    }
    parsed.settings.push_back(std::move(setting));
  }
  return parsed;
}

std::vector<std::string> settingArguments(const Setting& setting) {
  if (isOn(setting.value)) return {"--" + setting.key};
  if (isOff(setting.value)) {
    for (const Opposite& o : kOpposites) {
      if (setting.key == o.flag) return {std::string("--") + o.against};
    }
    return {};
  }
  return {"--" + setting.key, setting.value};
}

bool commandLineGives(const std::vector<std::string>& arguments, const std::string& key) {
  std::vector<std::string> names{key};
  for (const Opposite& o : kOpposites) {
    if (key == o.flag) names.emplace_back(o.against);
    if (key == o.against) names.emplace_back(o.flag);
  }
  if (key == "autoload" || key == "no-autoload") names.emplace_back("a");
  for (const std::string& argument : arguments) {
    if (argument == "--") break;
    for (const std::string& name : names) {
      const std::string option = (name.size() == 1 ? "-" : "--") + name;
      if (argument == option || argument.rfind(option + "=", 0) == 0) return true;
    }
  }
  return false;
}

// What ends or replaces a run, or opens it to other programs, is asked for one run at a
// time: a settings file (perhaps not the user's own) must not make every start a server
// listening for a debugger, nor every run write files or end by itself.
bool isForbiddenSetting(const std::string& key) {
  static const char* const kCommandLineOnly[] = {
      "help",   "version", "list-tape", "list",          "list-vars", "no-config", "control",
      "gdb",    "mcp",     "headless",  "run-for",       "type",      "screenshot", "snapshot",
      "snapshot-save", "record-sound", "program-text"};
  for (const char* name : kCommandLineOnly) {
    if (key == name) return true;
  }
  return false;
}

bool isWindowSetting(const std::string& key) { return key == "scale" || key == "fullscreen"; }

std::string updatedSettingsText(std::string_view text,
                                const std::vector<std::pair<std::string, std::string>>& values) {
  std::vector<bool> written(values.size(), false);
  std::string out;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    const std::string_view line = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    const std::size_t comment = commentStart(line);
    std::string key, value;
    const std::string_view body = trim(line.substr(0, comment));
    bool replaced = false;
    if (!body.empty() && splitSetting(body, key, value)) {
      for (std::size_t i = 0; i < values.size(); ++i) {
        if (values[i].first != key) continue;
        // A key set twice keeps only its first line, with the new value; an empty value
        // takes the key's lines out.
        if (!written[i] && !values[i].second.empty()) {
          out += key + " = " + values[i].second;
          if (comment != std::string_view::npos) out += "  " + std::string(line.substr(comment));
          out += '\n';
        }
        written[i] = true;
        replaced = true;
        break;
      }
    }
    if (!replaced) {
      out += line;
      out += '\n';
    }
  }
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (!written[i] && !values[i].second.empty()) out += values[i].first + " = " + values[i].second + "\n";
  }
  return out;
}

bool saveSettings(const std::string& path,
                  const std::vector<std::pair<std::string, std::string>>& values,
                  std::string& error) {
  std::string text, problem;
  if (!readSettingsFile(path, text, problem)) {
    error = "cannot read " + path + " to keep what it holds: " + problem;
    return false;
  }
  std::error_code made;
  std::filesystem::create_directories(std::filesystem::path(path).parent_path(), made);
  const std::string updated = updatedSettingsText(text, values);
  const FileOutcome written = replaceRegularFile(
      FileLocation::userPath(path), reinterpret_cast<const uint8_t*>(updated.data()), updated.size());
  if (!written.ok) {
    error = "cannot write " + path + ": " + written.reason;
    return false;
  }
  return true;
}

}  // namespace zx81
