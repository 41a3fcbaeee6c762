// LOAD from the tape in the deck: at once, by decoding the ROM's encoding and putting the
// program where a program file would go, or in real time, by letting the ROM's own LOAD
// routine (or a program's loader) read the EAR input as the tape plays. SAVE's copy for
// the tape recorder.

#include <algorithm>
#include <cstring>
#include <new>

#include "core/Flags.h"
#include "machine/ProgramImage.h"
#include "machine/Zx81Machine.h"
#include "machine/tape/Zx81TapeEncoding.h"

namespace zx81 {

namespace {

constexpr uint16_t kProgramStart = 0x4009;
constexpr uint16_t kELine = 0x4014;
constexpr uint8_t kZx81Quote = 11;
// The ROM's LOAD: the trap sits on its RL D at 0x0343; IN-BYTE and its loops run to 0x03A5.
constexpr uint16_t kLoadAfterTrap = 0x0345;
constexpr uint16_t kLoadReadsBegin = 0x034C;
constexpr uint16_t kLoadReadsEnd = 0x03A6;
constexpr uint16_t kRomReport = 0x03A6;
constexpr uint16_t kMirror = 0x2000;

// A read made by the ROM's LOAD or by code in RAM looks at the tape; the ROM's keyboard and
// BREAK scans do not.
bool readsTape(uint16_t pc) {
  const uint16_t address = pc & 0x7FFF;
  return (address >= kLoadReadsBegin && address < kLoadReadsEnd) || address >= kMirror;
}

}  // namespace

std::vector<uint8_t> Zx81Machine::zx81NameAt(uint16_t address) const {
  std::vector<uint8_t> name;
  for (;;) {
    const uint8_t code = cpu.memory.bytes[address++];
    name.push_back(code);
    if ((code & 0x80) || name.size() == kNameBufferSize - 1) return name;
  }
}

uint8_t Zx81Machine::readTapeLevel() {
  const uint64_t now = emulatedTStates();
  const bool signal = tapeDeck.sample(now);
  const uint16_t pc = cpu.regs.PC;
  if (readsTape(pc)) tapeDeck.listen(now);
  if (!tapeDeck.playing() && tapeDeck.atEnd() && (pc & 0x7FFF) >= kLoadReadsBegin &&
      (pc & 0x7FFF) < kLoadReadsEnd && cpu.regs.D != 0) {
    // The ROM would wait for a program for ever; D is not 0 while it looks for a name.
    hooks_->reportFileProblem("LOAD: the tape " + tapeDeck.name() +
                              " ended before a program with the name asked for came");
    cpu.memory.bytes[kReportAddress] = kReportFailed;
    cpu.regs.PC = kRomReport;
  }
  return signal ? 0x80 : 0x00;
}

void Zx81Machine::stepAsideForTape() {
  // The ROM's own report byte, which the file traps change, from the unpatched mirror.
  cpu.memory.bytes[kReportAddress] = cpu.memory.bytes[kMirror + kReportAddress];
  // The RL D that the trap replaced: it moves the carry (set by NAME for an empty name) in.
  Z80Registers& r = cpu.regs;
  const uint8_t carry = r.D >> 7;
  r.D = static_cast<uint8_t>((r.D << 1) | (r.F & FlagC));
  r.F = static_cast<uint8_t>(SzpFlagTable[r.D] | carry);
  cpu.tStateCounter += 8;
  r.PC = kLoadAfterTrap;
  tapeDeck.play(emulatedTStates());
}

bool Zx81Machine::loadFromTape() {
  const bool anyName = cpu.memory.bytes[cpu.regs.DE] == kZx81Quote;
  if (!tapeProblem.empty()) {
    if (!anyName) return false;
    hooks_->reportFileProblem("LOAD: " + tapeProblem);
    cpu.memory.bytes[kReportAddress] = kReportFailed;
    return true;
  }
  if (realTimeTape) {
    if (tapeDeck.atEnd()) {
      // Nothing would ever come: the ROM would wait until BREAK.
      hooks_->reportFileProblem("LOAD: the tape " + tapeDeck.name() + " has played to its end");
      cpu.memory.bytes[kReportAddress] = kReportFailed;
      return true;
    }
    stepAsideForTape();
    return true;
  }

  const Tape& tape = *tapeDeck.tape();
  const std::vector<uint8_t> wanted = anyName ? std::vector<uint8_t>{} : zx81NameAt(cpu.regs.DE);
  const std::string from = formatTapeTime(tapeDeck.position());
  std::size_t undecoded = 0;
  std::size_t level = tapeDeck.index();
  Zx81Recording recording;
  while (decodeZx81Recording(tape, level, recording)) {
    level = recording.endLevel;
    const std::string at = formatTapeTime(tape.timeAt(recording.firstLevel));
    if (recording.kind == Zx81Recording::Kind::Noise) {
      ++undecoded;
      continue;
    }
    if (!anyName && recording.name != wanted) continue;
    const std::string title = "\"" + zx81NameText(recording.name) + "\" at " + at + " on " +
                              tapeDeck.name();
    if (recording.kind == Zx81Recording::Kind::Malformed) {
      hooks_->reportFileProblem(
          "LOAD: the recording " + title + " leaves the ROM's encoding at program byte " +
          std::to_string(recording.problemByte) + " (" +
          formatTapeTime(tape.timeAt(recording.problemLevel)) +
          "); the ROM's LOAD reads it in real time");
      tapeDeck.seek(recording.firstLevel - 1);
      stepAsideForTape();
      return true;
    }
    const std::size_t count = zx81LoadLength(recording.bytes, cpu.readWord(kELine));
    if (count == 0) {
      hooks_->reportFileProblem("LOAD: the recording " + title + " breaks off after " +
                                std::to_string(recording.bytes.size()) +
                                " bytes, before the end its system variables give");
      cpu.memory.bytes[kReportAddress] = kReportFailed;
      return true;
    }
    // With less than 16K fitted only the RAM there takes the bytes, as with a program file.
    const std::size_t room = memoryEndFrom(kProgramStart) - kProgramStart;
    if (count > room) {
      hooks_->reportFileProblem("LOAD: the recording " + title + " holds " +
                                std::to_string(count) + " bytes; only the first " +
                                std::to_string(room) + " fit from 0x4009 and were loaded");
    }
    std::memcpy(cpu.memory.bytes + kProgramStart, recording.bytes.data(), std::min(count, room));
    mirrorFittedRam();
    // As with a program file: loaded as it is, with a word when it cannot hold together.
    const std::string warning =
        systemVariableWarning("the recording " + title, recording.bytes.data(), std::min(count, recording.bytes.size()),
                              LoadingMachine{ramKilobytes_, cpu.readWord(0x4002)});
    if (!warning.empty()) hooks_->reportFileProblem(warning);
    // The tape plays on, for a loader in the program that reads what follows.
    tapeDeck.seek(recording.endLevel);
    tapeDeck.play(emulatedTStates());
    return true;
  }
  if (!anyName) {
    hooks_->reportFileProblem("LOAD: no recording named \"" + zx81NameText(wanted) + "\" on " +
                              tapeDeck.name() + " after " + from + "; trying program files");
    return false;
  }
  std::string message = "LOAD: " + tapeDeck.name() + " holds no ZX81 program after " + from;
  if (undecoded != 0) {
    message += " (" + std::to_string(undecoded) + " stretch" + (undecoded == 1 ? "" : "es") +
               " of signal that do" + (undecoded == 1 ? "es" : "") +
               " not decode in the ROM's encoding)";
  } else if (!tape.hasSignal()) {
    message += ": it is silent";
  }
  hooks_->reportFileProblem(message);
  cpu.memory.bytes[kReportAddress] = kReportFailed;
  return true;
}

bool Zx81Machine::saveToTape(std::size_t fileBytes) {
  if (tapeRecorder == nullptr) return true;
  // The ROM sends the bytes below E_LINE; the program file keeps the one at E_LINE as well.
  std::string error;
  try {
    if (tapeRecorder->record(saveName_, cpu.memory.bytes + kProgramStart,
                             fileBytes == 0 ? 0 : fileBytes - 1, error)) {
      return true;
    }
  } catch (const std::bad_alloc&) {
    error = "not enough memory";  // a failed SAVE, not the end of the emulator
  }
  hooks_->reportFileProblem("SAVE could not add the program to the tape: " + error);
  return false;
}

}  // namespace zx81
