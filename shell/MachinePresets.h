#pragma once

// --machine: the machines built around the ZX81's hardware, as RAM, 50/60 Hz link and ROM
// file. Options given beside a preset override it.

#include <span>
#include <string>

#include "machine/TvStandard.h"

namespace zx81 {

struct MachinePreset {
  const char* name;
  int ramKilobytes;
  TvStandard tv;
  const char* romFile;  // the default ROM file, in the current directory
};

// All of them, in the order --help gives them.
std::span<const MachinePreset> machinePresets();
// The preset of that name, or nullptr.
const MachinePreset* findMachinePreset(const std::string& name);
// "zx81, ts1000, ts1500", for messages.
std::string machinePresetNames();

}  // namespace zx81
