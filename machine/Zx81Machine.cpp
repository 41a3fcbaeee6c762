#include "machine/Zx81Machine.h"

namespace zx81 {

Zx81Machine::Zx81Machine(const KeyStateTable& keyStates, MachineHooks& hooks)
    : cpu(this), keyStates_(&keyStates), hooks_(&hooks) {}

}  // namespace zx81
