#pragma once

// The reference Z80 (libz80ex) running a CP/M .COM program under the same conventions as
// tools/cpm-run: loaded at 0x0100, RET at 0x0005 as the BDOS entry, the top of memory
// 0xF000 in the word at 0x0006, CALL 5 with C = 2 / C = 9 printing, 0x0000 (or C = 0)
// ending the run. Used by the exerciser test and by the core benchmark, so that both
// compare this core with the reference on the same program in the same process.

#include <z80ex/z80ex.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace zx81::oracle {

class CpmReference {
 public:
  CpmReference() {
    cpu_ = z80ex_create(&readMemory, this, &writeMemory, this, &readPort, this, &writePort, this,
                        &readInterruptVector, this);
  }
  ~CpmReference() { z80ex_destroy(cpu_); }
  CpmReference(const CpmReference&) = delete;
  CpmReference& operator=(const CpmReference&) = delete;

  // Loads the program and sets up the CP/M page; false when it does not fit.
  bool load(const std::vector<uint8_t>& program) {
    if (program.size() > 0xF000 - 0x0100) return false;
    std::memset(memory_, 0, sizeof memory_);
    std::memcpy(memory_ + 0x0100, program.data(), program.size());
    memory_[0x0005] = 0xC9;
    memory_[0x0006] = 0x00;
    memory_[0x0007] = 0xF0;
    memory_[0xEFFE] = 0x00;  // return address 0x0000 on the stack
    memory_[0xEFFF] = 0x00;
    z80ex_reset(cpu_);
    z80ex_set_reg(cpu_, regSP, 0xEFFE);
    z80ex_set_reg(cpu_, regPC, 0x0100);
    output_.clear();
    tStates_ = 0;
    return true;
  }

  // Runs until the program ends or maxTStates (0: no limit) have passed.
  void run(uint64_t maxTStates = 0) {
    for (;;) {
      const uint16_t pc = z80ex_get_reg(cpu_, regPC);
      if (pc <= 5) {
        if (pc == 0) return;
        if (pc == 5 && !bdos()) return;
      }
      tStates_ += static_cast<unsigned>(z80ex_step(cpu_));
      if (maxTStates != 0 && tStates_ >= maxTStates) return;
    }
  }

  const std::string& output() const { return output_; }
  uint64_t tStates() const { return tStates_; }

 private:
  // False for C = 0 (warm boot): the run ends.
  bool bdos() {
    const uint16_t bc = z80ex_get_reg(cpu_, regBC);
    const uint16_t de = z80ex_get_reg(cpu_, regDE);
    switch (bc & 0xFF) {
      case 0:
        return false;
      case 2:
        output_.push_back(static_cast<char>(de & 0xFF));
        break;
      case 9:
        for (unsigned n = 0; n < 0x10000 && memory_[(de + n) & 0xFFFF] != '$'; ++n) {
          output_.push_back(static_cast<char>(memory_[(de + n) & 0xFFFF]));
        }
        break;
      default:
        break;
    }
    return true;
  }

  static Z80EX_BYTE readMemory(Z80EX_CONTEXT*, Z80EX_WORD addr, int, void* self) {
    return static_cast<CpmReference*>(self)->memory_[addr];
  }
  static void writeMemory(Z80EX_CONTEXT*, Z80EX_WORD addr, Z80EX_BYTE value, void* self) {
    static_cast<CpmReference*>(self)->memory_[addr] = value;
  }
  static Z80EX_BYTE readPort(Z80EX_CONTEXT*, Z80EX_WORD, void*) { return 0xFF; }
  static void writePort(Z80EX_CONTEXT*, Z80EX_WORD, Z80EX_BYTE, void*) {}
  static Z80EX_BYTE readInterruptVector(Z80EX_CONTEXT*, void*) { return 0xFF; }

  Z80EX_CONTEXT* cpu_ = nullptr;
  uint8_t memory_[65536];
  std::string output_;
  uint64_t tStates_ = 0;
};

}  // namespace zx81::oracle
