#include "shell/menu/MachineSettings.h"

#include "machine/Zx81Machine.h"
#include "machine/devices/Chr128Board.h"
#include "machine/devices/KempstonJoystick.h"
#include "machine/devices/chroma81/Chroma81.h"

namespace zx81 {

MachineSettings machineSettingsOf(const Zx81Machine& machine) {
  MachineSettings s;
  s.ramKilobytes = machine.ramKilobytes();
  s.cpu = machine.cpuMode;
  s.tv = machine.tvStandard;
  s.characterBoard = machine.devices().find<Chr128Board>() != nullptr ? CharacterBoard::Chr128 : CharacterBoard::None;
  s.chroma81 = machine.devices().find<Chroma81>() != nullptr;
  if (machine.devices().find<KempstonJoystick>() != nullptr) {
    s.joystick = JoystickChoice::Kempston;
  } else if (machine.joystickTakesCursorKeys()) {
    s.joystick = JoystickChoice::Cursor;
  }
  return s;
}

std::string machineSettingsProblem(const MachineSettings& settings) {
  if (settings.chroma81 && settings.ramKilobytes < 16) return "the Chroma 81 needs 16K of RAM or more";
  return {};
}

std::vector<std::pair<std::string, std::string>> settingsFileLines(const MachineSettings& s) {
  const char* joystick = s.joystick == JoystickChoice::Kempston ? "kempston"
                         : s.joystick == JoystickChoice::Cursor ? "cursor"
                                                                : "none";
  return {{"ram", std::to_string(s.ramKilobytes)},
          {"cpu", s.cpu == CpuMode::Full ? "full" : "strict"},
          {"tv", s.tv == TvStandard::Ntsc ? "ntsc" : "pal"},
          {"udg", s.characterBoard == CharacterBoard::Chr128 ? "chr128" : "none"},
          {"chroma", s.chroma81 ? "on" : "off"},
          {"joystick", joystick}};
}

}  // namespace zx81
