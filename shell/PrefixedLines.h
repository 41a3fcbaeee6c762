#pragma once

// A stream whose every line begins with a prefix ("zx81: "), as every message of the
// program does: the command line's refusals, which come from many places, go through it.
// A line that has the prefix already is passed on as it is.

#include <ostream>
#include <streambuf>
#include <string>

namespace zx81 {

class PrefixedLines : public std::streambuf {
 public:
  PrefixedLines(std::ostream& to, std::string prefix) : to_(to), prefix_(std::move(prefix)) {}
  ~PrefixedLines() override { sync(); }

 protected:
  int overflow(int c) override {
    if (c == traits_type::eof()) return 0;
    line_ += static_cast<char>(c);
    if (c == '\n') emit();
    return c;
  }
  int sync() override {
    if (!line_.empty()) emit();
    to_.flush();
    return 0;
  }

 private:
  void emit() {
    if (line_.compare(0, prefix_.size(), prefix_) != 0) to_ << prefix_;
    to_ << line_;
    line_.clear();
  }
  std::ostream& to_;
  std::string prefix_;
  std::string line_;
};

}  // namespace zx81
