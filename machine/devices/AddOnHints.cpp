#include "machine/devices/AddOnHints.h"

#include <bit>

#include "machine/devices/chroma81/Chroma81.h"
#include "machine/devices/sound/AyBoard.h"

namespace zx81 {

namespace {
constexpr uint16_t kAmplitudeRegisters = 0x0700;  // registers 8, 9 and 10
constexpr int kRegistersToBeSure = 3;
}  // namespace

std::vector<AddressWindow> AddOnHints::writeWindows() const {
  if (!watch_.quicksilva) return {};
  return {{QuicksilvaBoard::kDataAddress, QuicksilvaBoard::kSelectAddress}};
}

void AddOnHints::tell(bool& said, const char* hint) {
  if (said) return;
  said = true;
  if (say_) say_(hint);
}

void AddOnHints::writePort(uint16_t port, uint8_t value, TState /*now*/) {
  if (Chroma81::decodes(port) && (value & Chroma81::kColourOnBit)) tell(saidChroma81_, kChroma81Hint);
}

void AddOnHints::writeMemory(uint16_t address, uint8_t value, TState now) {
  if (saidQuicksilva_) return;
  if (address == QuicksilvaBoard::kSelectAddress && dataAt_ == now) {
    // One instruction that wrote the data address first (a PUSH, LD (0x7FFE),HL) wrote no
    // register: what it counted is taken back.
    registersWritten_ = static_cast<uint16_t>(registersWritten_ & ~lastCounted_);
    pendingCheck_ = false;
  }
  if (pendingCheck_) checkQuicksilva();
  if (saidQuicksilva_) return;
  if (address == QuicksilvaBoard::kSelectAddress) {
    selected_ = value;
    selectedAt_ = now;
    return;
  }
  // The data address: a register number selected by an instruction of its own.
  dataAt_ = now;
  lastCounted_ = 0;
  if (selected_ >= 16 || selectedAt_ == now) return;
  lastCounted_ = static_cast<uint16_t>((1u << selected_) & ~registersWritten_);
  registersWritten_ = static_cast<uint16_t>(registersWritten_ | (1u << selected_));
  // Said only once the instruction can no longer write the select as well: at the next
  // write here, or at the block point.
  pendingCheck_ = true;
}

void AddOnHints::checkQuicksilva() {
  pendingCheck_ = false;
  if ((registersWritten_ & kAmplitudeRegisters) && std::popcount(registersWritten_) >= kRegistersToBeSure) {
    tell(saidQuicksilva_, kQuicksilvaHint);
  }
}

void AddOnHints::syncChanged(bool /*on*/, TState /*now*/) { syncSeen_ = true; }

void AddOnHints::catchUp(TState /*now*/) {
  if (pendingCheck_) checkQuicksilva();
  if (!watch_.chr128 || saidChr128_ || registers_ == nullptr) return;
  // The CHR$128 board's mode: the RAM's set (0x20-0x3F) with bit 0 of I set.
  if (syncSeen_ && (registers_->I & 0xE1) == 0x21) tell(saidChr128_, kChr128Hint);
  syncSeen_ = false;
}

}  // namespace zx81
