#include "shell/MachinePresets.h"


namespace zx81 {

namespace {

constexpr MachinePreset kPresets[] = {
    // The ZX81 with its 16K RAM pack, a European 50 Hz machine.
    {"zx81", 16, TvStandard::Pal, "Zx81.Rom"},
    // Timex Sinclair 1000: the ZX81's board and ROM with 2K of RAM, for 60 Hz televisions.
    {"ts1000", 2, TvStandard::Ntsc, "Zx81.Rom"},
    // Timex Sinclair 1500: 16K on the board, 60 Hz, and a ROM of its own.
    {"ts1500", 16, TvStandard::Ntsc, "TS1500.ROM"},
};

}  // namespace

std::span<const MachinePreset> machinePresets() { return kPresets; }

const MachinePreset* findMachinePreset(const std::string& name) {
  for (const MachinePreset& preset : kPresets) {
    if (name == preset.name) return &preset;
  }
  return nullptr;
}

std::string machinePresetNames() {
  std::string names;
  for (const MachinePreset& preset : kPresets) names += (names.empty() ? "" : ", ") + std::string(preset.name);
  return names;
}

}  // namespace zx81
