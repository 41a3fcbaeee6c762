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
struct MachinePreset;

enum class JoystickChoice : uint8_t { None, Cursor, Kempston };

struct MachineSettings {
  int ramKilobytes = 16;
  CpuMode cpu = CpuMode::Strict;
  TvStandard tv = TvStandard::Pal;
  CharacterBoard characterBoard = CharacterBoard::None;
  bool chroma81 = false;
  JoystickChoice joystick = JoystickChoice::None;
  SoundBoards sound;
  bool printer = false;  // the ZX Printer
  std::string romPath = "Zx81.Rom";
  friend bool operator==(const MachineSettings&, const MachineSettings&) = default;
};

// What the machine runs as now.
MachineSettings machineSettingsOf(const Zx81Machine& machine);

// Why the settings cannot be fitted together, empty when they can (Chroma 81 and 4K).
std::string machineSettingsProblem(const MachineSettings& settings);

// The settings as lines of the settings file, by their command-line names; "machine" is
// there with the preset the settings make, or empty (no such line) when they make none.
std::vector<std::pair<std::string, std::string>> settingsFileLines(const MachineSettings& settings);

// The boards as --sound names them: "zonx,sync", "none".
std::string soundBoardsText(const SoundBoards& boards);

// The preset (--machine) whose RAM, TV and ROM the settings have, or nullptr. The ROM is
// the preset's when its file has the preset's file name, wherever it is.
const MachinePreset* presetOf(const MachineSettings& settings);
// The settings with the preset's RAM, TV and ROM. The ROM stays where it is when it is the
// preset's already; otherwise the preset's file is looked for beside it, then in the current
// directory. False, with settings unchanged, when it is in neither.
bool applyPreset(const MachinePreset& preset, MachineSettings& settings);

// The RAM sizes the menu steps through, as --ram takes them.
inline constexpr int kRamChoices[] = {1, 2, 4, 16, 32, 48};

}  // namespace zx81
