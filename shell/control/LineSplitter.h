#pragma once

// Cuts a byte stream into lines ended by "\n" (a "\r" before it is dropped). A line longer
// than the limit is not kept: its bytes are thrown away up to its end and it is reported as
// oversized, in its place among the lines, so that a client cannot make the emulator hold
// unbounded input.

#include <cstddef>
#include <deque>
#include <string>
#include <string_view>

namespace zx81 {

inline constexpr std::size_t kMaxControlLine = 64 * 1024;

class LineSplitter {
 public:
  explicit LineSplitter(std::size_t limit = kMaxControlLine) : limit_(limit) {}
  enum class Next { None, Line, Oversized };
  void feed(std::string_view bytes);
  Next next(std::string& line);
  // Whether whole lines wait to be taken.
  bool ready() const { return !ready_.empty(); }
  // Bytes of a line begun but not ended.
  bool partial() const { return !tail_.empty() || discarding_; }

 private:
  struct Item {
    Next kind;
    std::string text;
  };
  std::size_t limit_;
  std::string tail_;  // the line begun, not yet ended
  bool discarding_ = false;
  std::deque<Item> ready_;
};

}  // namespace zx81
