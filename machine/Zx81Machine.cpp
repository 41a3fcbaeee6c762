#include "machine/Zx81Machine.h"

namespace zx81 {

Zx81Machine::Zx81Machine(const KeyStateTable& keyStates, MachineHooks& hooks)
    : cpu(this), keyStates_(&keyStates), hooks_(&hooks) {}

// Placeholders, replaced part by part as the machine is built.
void Zx81Machine::resetMachine() {}
std::size_t Zx81Machine::readFileToMemory(const std::string&, uint16_t) { return 0; }
void Zx81Machine::fillPaper() {}
void Zx81Machine::applyColourScheme() {}
void Zx81Machine::rebuildKeyboardRows() {}
void Zx81Machine::finishScanLine() { cpu.tStateCounter -= 208; ++state.scanLineCounter; }
uint8_t Zx81Machine::readPort(uint16_t) { return 0xFF; }
void Zx81Machine::writePort(uint16_t, uint8_t) {}
void Zx81Machine::setVsync(bool) {}
void Zx81Machine::endFrame() {}
void Zx81Machine::generateDisplayLine() { cpu.regs.PC &= 0x7FFF; }
void Zx81Machine::drawTextRow() {}
void Zx81Machine::drawCharacterCell(uint8_t, uint32_t) {}
void Zx81Machine::initProgramName(int, const char* const*) {}
void Zx81Machine::setProgramName(const std::string& name) { programName_ = name; }
void Zx81Machine::saveNameTrap() {}
void Zx81Machine::saveTrap() {}
void Zx81Machine::loadTrap() {}

}  // namespace zx81
