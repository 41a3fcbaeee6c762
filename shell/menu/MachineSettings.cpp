#include "shell/menu/MachineSettings.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <system_error>

#include "machine/Zx81Machine.h"
#include "machine/devices/Chr128Board.h"
#include "machine/devices/KempstonJoystick.h"
#include "machine/devices/QuicksilvaCharacterBoard.h"
#include "machine/devices/chroma81/Chroma81.h"
#include "machine/devices/printer/ZxPrinter.h"
#include "machine/devices/sound/AyBoard.h"
#include "machine/devices/sound/SyncSound.h"
#include "machine/devices/sound/TapeSound.h"
#include "shell/MachinePresets.h"

namespace zx81 {

namespace {

namespace fs = std::filesystem;

bool sameNameIgnoringCase(const std::string& a, const std::string& b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](unsigned char x, unsigned char y) {
    return std::tolower(x) == std::tolower(y);
  });
}

bool isRegularFile(const fs::path& path) {
  std::error_code error;
  return fs::is_regular_file(path, error);
}

}  // namespace

MachineSettings machineSettingsOf(const Zx81Machine& machine) {
  MachineSettings s;
  const Devices& devices = machine.devices();
  s.ramKilobytes = machine.ramKilobytes();
  s.cpu = machine.cpuMode;
  s.tv = machine.tvStandard;
  s.characterBoard = devices.find<Chr128Board>() != nullptr                ? CharacterBoard::Chr128
                     : devices.find<QuicksilvaCharacterBoard>() != nullptr ? CharacterBoard::Quicksilva
                                                                           : CharacterBoard::None;
  s.chroma81 = devices.find<Chroma81>() != nullptr;
  if (devices.find<KempstonJoystick>() != nullptr) {
    s.joystick = JoystickChoice::Kempston;
  } else if (machine.joystickTakesCursorKeys()) {
    s.joystick = JoystickChoice::Cursor;
  }
  s.sound.zonx = devices.find<ZonxBoard>() != nullptr;
  s.sound.quicksilva = devices.find<QuicksilvaBoard>() != nullptr;
  s.sound.sync = devices.find<SyncSound>() != nullptr;
  s.sound.tape = devices.find<TapeSound>() != nullptr;
  s.printer = devices.find<ZxPrinter>() != nullptr;
  s.romPath = machine.romPath;
  return s;
}

std::string machineSettingsProblem(const MachineSettings& settings) {
  if (settings.chroma81 && settings.ramKilobytes < 16) return "THE CHROMA 81 NEEDS 16K OF RAM OR MORE";
  if (settings.characterBoard == CharacterBoard::Quicksilva && settings.ramKilobytes < 16) {
    return "THE QS CHARACTERS NEED 16K OF RAM";
  }
  return {};
}

std::string soundBoardsText(const SoundBoards& boards) {
  std::string text;
  const std::pair<bool, const char*> named[] = {
      {boards.zonx, "zonx"}, {boards.quicksilva, "quicksilva"}, {boards.sync, "sync"}, {boards.tape, "tape"}};
  for (const auto& [fitted, name] : named) {
    if (fitted) text += (text.empty() ? "" : ",") + std::string(name);
  }
  return text.empty() ? "none" : text;
}

const MachinePreset* presetOf(const MachineSettings& settings) {
  const std::string romName = fs::path(settings.romPath).filename().string();
  for (const MachinePreset& preset : machinePresets()) {
    if (preset.ramKilobytes == settings.ramKilobytes && preset.tv == settings.tv &&
        sameNameIgnoringCase(romName, preset.romFile)) {
      return &preset;
    }
  }
  return nullptr;
}

bool applyPreset(const MachinePreset& preset, MachineSettings& settings) {
  const fs::path now(settings.romPath);
  std::string rom;
  if (sameNameIgnoringCase(now.filename().string(), preset.romFile)) {
    rom = settings.romPath;
  } else {
    // Beside the ROM in use (a folder of ROMs), else where --machine looks for it.
    for (const fs::path& candidate : {now.parent_path() / preset.romFile, fs::path(preset.romFile)}) {
      if (!isRegularFile(candidate)) continue;
      std::error_code error;
      const fs::path absolute = fs::absolute(candidate, error);
      rom = error ? candidate.string() : absolute.lexically_normal().string();
      break;
    }
  }
  if (rom.empty()) return false;
  settings.ramKilobytes = preset.ramKilobytes;
  settings.tv = preset.tv;
  settings.romPath = rom;
  return true;
}

std::vector<std::pair<std::string, std::string>> settingsFileLines(const MachineSettings& s) {
  const char* joystick = s.joystick == JoystickChoice::Kempston ? "kempston"
                         : s.joystick == JoystickChoice::Cursor ? "cursor"
                                                                : "none";
  const MachinePreset* preset = presetOf(s);
  return {{"ram", std::to_string(s.ramKilobytes)},
          {"cpu", s.cpu == CpuMode::Full ? "full" : "strict"},
          {"tv", s.tv == TvStandard::Ntsc ? "ntsc" : "pal"},
          {"udg", s.characterBoard == CharacterBoard::Chr128       ? "chr128"
                  : s.characterBoard == CharacterBoard::Quicksilva ? "quicksilva"
                                                                   : "none"},
          {"chroma", s.chroma81 ? "on" : "off"},
          {"joystick", joystick},
          {"sound", soundBoardsText(s.sound)},
          {"printer", s.printer ? "on" : "off"},
          {"machine", preset != nullptr ? preset->name : ""}};
}

}  // namespace zx81
