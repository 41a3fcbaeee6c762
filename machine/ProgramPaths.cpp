#include "machine/ProgramPaths.h"

#include <filesystem>
#include <system_error>

namespace zx81 {

namespace {

bool isSeparator(char c) { return c == '/' || c == '\\'; }

ProgramPath refused(std::string why) { return {{}, std::move(why), {}}; }

}  // namespace

bool isContainedPath(const std::string& path) {
  if (!path.empty() && isSeparator(path.front())) return false;
  if (path.find(':') != std::string::npos) return false;
  std::size_t begin = 0;
  while (begin <= path.size()) {
    std::size_t end = begin;
    while (end < path.size() && !isSeparator(path[end])) ++end;
    if (path.compare(begin, end - begin, "..") == 0) return false;
    begin = end + 1;
  }
  return true;
}

std::string zx81FileName(const std::string& name) {
  std::size_t end = 0;
  while (end < name.size() && name[end] != '.' && static_cast<unsigned char>(name[end]) > 0x20) {
    ++end;
  }
  return name.substr(0, end);
}

std::string replaceFinalExtension(const std::string& path, const char* extension) {
  const std::size_t separator = path.find_last_of("/\\");
  const std::size_t componentStart = separator == std::string::npos ? 0 : separator + 1;
  std::size_t end = path.size();
  const std::size_t dot = path.find_last_of('.');
  if (dot != std::string::npos && dot > componentStart) end = dot;
  return path.substr(0, end) + "." + extension;
}

ProgramPath programPathFor(const std::string& name, bool fromMachine,
                           const std::string& directory, const char* extension) {
  if (name.empty()) {
    return refused(
        "there is no program name: give LOAD a name, or the emulator a PROGRAM on its command "
        "line");
  }
  if (!fromMachine) {
    const std::size_t separator = name.find_last_of("/\\");
    if (separator == name.size() - 1) return refused("the PROGRAM argument names no file");
    return {FileLocation::userPath(replaceFinalExtension(name, extension)), {}, {}};
  }

  const std::string fileName = zx81FileName(name);
  if (fileName.empty()) {
    return refused("the name has no characters before its first full stop or space");
  }
  if (fileName.size() > kMaxZx81FileName) {
    // No count: the name buffer keeps only the first 127 characters of a longer name.
    return refused("the name is longer than the " + std::to_string(kMaxZx81FileName) +
                   " characters allowed before its first full stop or space");
  }
  if (!isContainedPath(fileName)) {
    return refused("a name from the ZX81 must stay inside the directory the emulator was "
                   "started in");
  }
  if (fileName.back() == '/') return refused("the name ends in / and names no file");
  return {FileLocation::inside(directory, fileName + "." + extension), {}, {}};
}

ProgramPath savePathFor(const std::string& name, bool fromMachine, const std::string& directory) {
  ProgramPath path = programPathFor(name, fromMachine, directory, "P");
  if (fromMachine || !path.usable()) return path;
  const std::string asGiven = path.location.path;
  if (isContainedPath(asGiven)) {
    // Resolved inside the directory too, so that no link on the way leads out of it.
    path.location = FileLocation::inside(directory, asGiven);
    return path;
  }
  const std::size_t separator = asGiven.find_last_of("/\\");
  path.location = FileLocation::inside(
      directory, separator == std::string::npos ? asGiven : asGiven.substr(separator + 1));
  // An absolute path into the start directory itself leads to the same file: nothing to say.
  std::error_code ignored;
  const std::string parent = separator == std::string::npos ? "." : asGiven.substr(0, separator + 1);
  if (std::filesystem::equivalent(parent, directory.empty() ? "." : directory, ignored)) return path;
  path.note = "SAVE under the PROGRAM's name: " + asGiven +
              " is outside the start directory, so " + path.location.display() +
              " is written instead (LOAD \"\" still reads " + asGiven + ")";
  return path;
}

}  // namespace zx81
