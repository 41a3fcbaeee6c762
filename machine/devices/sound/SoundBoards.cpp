#include "machine/devices/sound/SoundBoards.h"

#include <memory>

#include "machine/devices/Devices.h"
#include "machine/devices/sound/AyBoard.h"
#include "machine/devices/sound/SyncSound.h"
#include "machine/devices/sound/TapeSound.h"

namespace zx81 {

bool parseSoundBoards(const std::string& text, SoundBoards& boards, std::string& error) {
  SoundBoards chosen{false, false, false, false};
  bool none = false;
  std::size_t start = 0;
  int names = 0;
  for (;;) {
    const std::size_t comma = text.find(',', start);
    const std::string name = text.substr(start, comma == std::string::npos ? comma : comma - start);
    ++names;
    bool* board = name == "zonx"         ? &chosen.zonx
                  : name == "quicksilva" ? &chosen.quicksilva
                  : name == "sync"       ? &chosen.sync
                  : name == "tape"       ? &chosen.tape
                  : name == "none"       ? &none
                                         : nullptr;
    if (board != nullptr && *board) {
      // One board of a kind: a second would be a second chip on the same ports.
      error = "\"" + name + "\" is named twice: each board is fitted once";
      return false;
    }
    if (board != nullptr) {
      *board = true;
    } else {
      error = (name.empty() ? std::string("an empty name") : "\"" + name + "\"") +
              " is no sound board: choose from " + kSoundBoardNames + ", separated by commas";
      return false;
    }
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  if (none && names > 1) {
    error = "\"none\" cannot go with other sound boards";
    return false;
  }
  boards = chosen;
  return true;
}

void fitSoundBoards(Devices& devices, const SoundBoards& boards) {
  if (boards.zonx) devices.fit(std::make_unique<ZonxBoard>());
  if (boards.quicksilva) devices.fit(std::make_unique<QuicksilvaBoard>());
  if (boards.sync) devices.fit(std::make_unique<SyncSound>());
  if (boards.tape) devices.fit(std::make_unique<TapeSound>());
}

}  // namespace zx81
