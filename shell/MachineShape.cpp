#include "shell/MachineShape.h"

namespace zx81 {

std::string machineShapeProblem(int ramKilobytes, const DeviceOptions& devices) {
  if (devices.chroma81 && ramKilobytes < 16) {
    return "--chroma: the Chroma 81 brings its own 16K of RAM (and its colour RAM at 0xC000): "
           "use it with --ram 16, 32 or 48";
  }
  return {};
}

}  // namespace zx81
