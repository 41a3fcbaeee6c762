#include "shell/control/LineSplitter.h"

namespace zx81 {

void LineSplitter::feed(std::string_view bytes) {
  while (!bytes.empty()) {
    const std::size_t end = bytes.find('\n');
    const std::string_view piece = bytes.substr(0, end);
    if (!discarding_) {
      if (tail_.size() + piece.size() > limit_) {
        tail_.clear();
        discarding_ = true;
      } else {
        tail_.append(piece);
      }
    }
    if (end == std::string_view::npos) return;
    if (discarding_) {
      ready_.push_back({Next::Oversized, {}});
      discarding_ = false;
    } else {
      if (!tail_.empty() && tail_.back() == '\r') tail_.pop_back();
      ready_.push_back({Next::Line, std::move(tail_)});
      tail_.clear();
    }
    bytes.remove_prefix(end + 1);
  }
}

LineSplitter::Next LineSplitter::next(std::string& line) {
  if (ready_.empty()) return Next::None;
  Item item = std::move(ready_.front());
  ready_.pop_front();
  line = std::move(item.text);
  return item.kind;
}

}  // namespace zx81
