#pragma once

// The machine as the menu's Machine level shows and changes it: what needs a reset to take
// effect, read from the running machine and written back by "Reset with these settings".

#include <string>
#include <utility>
#include <vector>

#include "core/CpuMode.h"
#include "machine/TvStandard.h"
#include "machine/devices/DeviceOptions.h"

namespace zx81 {

class Zx81Machine;

enum class JoystickChoice : uint8_t { None, Cursor, Kempston };

struct MachineSettings {
  int ramKilobytes = 16;
  CpuMode cpu = CpuMode::Strict;
  TvStandard tv = TvStandard::Pal;
  CharacterBoard characterBoard = CharacterBoard::None;
  bool chroma81 = false;
  JoystickChoice joystick = JoystickChoice::None;
  friend bool operator==(const MachineSettings&, const MachineSettings&) = default;
};

// What the machine runs as now.
MachineSettings machineSettingsOf(const Zx81Machine& machine);

// Why the settings cannot be fitted together, empty when they can (Chroma 81 and 4K).
std::string machineSettingsProblem(const MachineSettings& settings);

// The settings as lines of the settings file, by their command-line names.
std::vector<std::pair<std::string, std::string>> settingsFileLines(const MachineSettings& settings);

// The RAM sizes the menu steps through, as --ram takes them.
inline constexpr int kRamChoices[] = {1, 2, 4, 16, 32, 48};

}  // namespace zx81
