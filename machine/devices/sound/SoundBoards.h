#pragma once

// Which sound makers are fitted (--sound): a comma-separated list of names.

#include <string>

namespace zx81 {

class Devices;

struct SoundBoards {
  bool zonx = true;         // ZonX-81 type AY board on ports 0xCF / 0x0F
  bool quicksilva = false;  // Quicksilva AY board at 0x7FFF / 0x7FFE
  bool sync = false;        // the ZX81's own sync signal as sound
  bool tape = false;        // the tape heard as the ZX81 reads it

  bool any() const { return zonx || quicksilva || sync || tape; }
  friend bool operator==(const SoundBoards&, const SoundBoards&) = default;
};

// The names --sound takes, for messages and the README.
inline constexpr const char* kSoundBoardNames = "zonx, quicksilva, sync, tape, none";

// Reads a list such as "zonx,sync" or "none"; on a name it does not know, returns false
// with a message naming the choices and leaves boards as it was.
bool parseSoundBoards(const std::string& text, SoundBoards& boards, std::string& error);

// Adds the fitted ones to devices.
void fitSoundBoards(Devices& devices, const SoundBoards& boards);

}  // namespace zx81
