#include "shell/KeyLatch.h"

#include <algorithm>
#include <vector>

namespace zx81 {

bool KeyLatch::mayApply(const Zx81Machine& machine) const {
  if (lastRows_ == 0) return true;
  const KeyboardReads& reads = machine.keyboardReads;
  if (reads.readsOfRows(0xFF) == 0) return true;  // a machine that never reads its keys
  const uint64_t since = now_ - lastAt_;
  if (since >= kLongestWaitLines) return true;
  // Down: read once at the port, or taken by the ROM's editor that was waiting for it. Up:
  // seen up, for the ROM's debounce as well.
  if (lastDown_) return keysReadDown(reads, atLast_, lastRows_, lastWhileListening_, 1, since);
  return keysReadUp(reads, atLast_, lastRows_);
}

void KeyLatch::step(Host& host, const Zx81Machine& machine, uint32_t lines) {
  now_ += lines;
  std::deque<KeyChange>& queue = host.keyQueue;
  // Hot keys and the other keys the ZX81 has not pass at once, ahead of any ZX81 key that
  // waits for the machine; but a key pressed here is let go no sooner than the next point,
  // so that the hot keys see a tap that came whole between two points (a busy host).
  std::vector<uint8_t> pressedHere;
  for (auto it = queue.begin(); it != queue.end();) {
    const uint8_t code = it->code & 0x7F;
    if (machine.halfRowsPressedBy({it->code}) != 0 ||
        std::find(pressedHere.begin(), pressedHere.end(), code) != pressedHere.end()) {
      ++it;
      continue;
    }
    host.keyStates[code] = it->down ? 0x80 : 0;
    if (it->down) pressedHere.push_back(code);
    it = queue.erase(it);
  }
  // A hot key let go at the next point goes first then.
  if (queue.empty() || machine.halfRowsPressedBy({queue.front().code}) == 0 || !mayApply(machine)) return;
  // As --type does: a key goes down only while the ROM listens (or a program, or the ROM's
  // LOAD with its BREAK, reads the keys itself); pressed while the ROM is busy it would be
  // let go unread after two scans.
  const KeyboardReads& reads = machine.keyboardReads;
  const bool othersRead =
      reads.otherReads != atLast_.otherReads || reads.loadReads != atLast_.loadReads;
  if (queue.front().down && reads.romBusy() && !othersRead && now_ - lastAt_ < kLongestWaitLines) {
    return;
  }
  const KeyChange change = queue.front();
  queue.pop_front();
  uint8_t& state = host.keyStates[change.code & 0x7F];
  const bool wasDown = (state & 0x80) != 0;
  state = change.down ? 0x80 : 0;
  if (wasDown == change.down) return;  // nothing changed for the machine
  lastAt_ = now_;
  atLast_ = machine.keyboardReads;
  lastRows_ = machine.halfRowsPressedBy({change.code});
  lastDown_ = change.down;
  lastWhileListening_ = change.down && machine.keyboardReads.romListening();
}

}  // namespace zx81
