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
    if (name == "zonx") chosen.zonx = true;
    else if (name == "quicksilva") chosen.quicksilva = true;
    else if (name == "sync") chosen.sync = true;
    else if (name == "tape") chosen.tape = true;
    else if (name == "none") none = true;
    else {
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
