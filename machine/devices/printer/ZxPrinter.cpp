#include "machine/devices/printer/ZxPrinter.h"

#include <algorithm>
#include <cstring>

namespace zx81 {

// ZX81 character code (low 6 bits) to ASCII, as the machine names program files.
extern const std::array<char, 64> CharToAsciiTable;

namespace {

constexpr uint8_t kNewline = 0x76;
constexpr int kCharacterRows = 8;

bool selectsPrinter(uint16_t port) { return (port & 0x0004) == 0; }

}  // namespace

void ZxPrinter::reset(TState now) {
  advance(now);
  if (motorOn_) endRun();
  // As after the printer's own switch-on: motor stopped, stylus off, full speed.
  motorOn_ = false;
  slow_ = false;
  stylus_ = false;
  startLatch_ = false;
  pulseLatch_ = false;
}

void ZxPrinter::readPort(uint16_t port, uint8_t& value, TState now) {
  if (!selectsPrinter(port)) return;
  advance(now);
  uint8_t driven = 0x3E;  // bit 6 low: attached
  if (startLatch_ || stylus_) driven |= 0x80;
  if (pulseLatch_) driven |= 0x01;
  value &= driven;
}

void ZxPrinter::writePort(uint16_t port, uint8_t value, TState now) {
  if (!selectsPrinter(port)) return;
  advance(now);
  startLatch_ = false;
  pulseLatch_ = false;
  stylus_ = (value & 0x80) != 0;
  slow_ = (value & 0x02) != 0;
  const bool run = (value & 0x04) == 0;
  if (run && !motorOn_) {
    motorOn_ = true;
    beginRun();
  } else if (!run && motorOn_) {
    motorOn_ = false;
    endRun();
  }
}

void ZxPrinter::advance(TState now) {
  if (!clockKnown_ || now < lastTime_) {
    lastTime_ = now;
    clockKnown_ = true;
    return;
  }
  const TState elapsed = now - lastTime_;
  lastTime_ = now;
  if (!motorOn_ || elapsed == 0) return;
  uint64_t units = elapsed * (slow_ ? 1 : 2);
  while (units > 0) {
    // The next event: the next encoder pulse of this pass, or the next pass's paper edge.
    uint32_t next = kPassUnits;
    if (position_ < kFirstPulseUnits) {
      next = kFirstPulseUnits;
    } else {
      const uint32_t index = (position_ - kFirstPulseUnits) / kUnitsPerPulse + 1;
      if (index < kPulsesPerPass) next = kFirstPulseUnits + index * kUnitsPerPulse;
    }
    const uint32_t step = next - position_;
    if (units < step) {
      position_ += static_cast<uint32_t>(units);
      return;
    }
    units -= step;
    if (next == kPassUnits) {
      position_ = 0;
      onPaperEdge();
    } else {
      position_ = next;
      onPulse((next - kFirstPulseUnits) / kUnitsPerPulse);
    }
  }
}

void ZxPrinter::onPaperEdge() {
  startLatch_ = true;
  if (sheet_.size() >= kMaxDotLines) {
    lineOnPaper_ = false;
    ++dropped_;
    return;
  }
  sheet_.push_back(DotLine{});
  lineOnPaper_ = true;
  ++runLines_;
}

void ZxPrinter::onPulse(uint32_t index) {
  pulseLatch_ = true;
  // Pulse k + 1 ends dot k.
  if (!lineOnPaper_ || index == 0 || index > static_cast<uint32_t>(kDotsPerLine)) return;
  if (index == static_cast<uint32_t>(kDotsPerLine)) lineOnPaper_ = false;
  if (!stylus_) return;
  const uint32_t dot = index - 1;
  sheet_.back()[dot / 8] |= static_cast<uint8_t>(0x80u >> (dot % 8));
}

std::size_t ZxPrinter::finishedDotLines() const {
  if (lineOnPaper_ && motorOn_) return sheet_.empty() ? 0 : sheet_.size() - 1;
  return sheet_.size();
}

std::vector<ZxPrinter::DotLine> ZxPrinter::takeSheet() {
  std::vector<DotLine> taken;
  if (lineOnPaper_ && motorOn_ && !sheet_.empty()) {
    // The line under the stylus stays with the printer.
    taken.assign(sheet_.begin(), sheet_.end() - 1);
    sheet_.erase(sheet_.begin(), sheet_.end() - 1);
  } else {
    taken.swap(sheet_);
    lineOnPaper_ = false;
  }
  runBufferKnown_ = false;  // a run cut in two is not read back as text
  dropped_ = 0;
  return taken;
}

void ZxPrinter::beginRun() {
  runFirstLine_ = sheet_.size();
  runLines_ = 0;
  runBufferKnown_ = memory_ != nullptr;
  if (runBufferKnown_) std::memcpy(runBuffer_.data(), memory_ + kPrinterBuffer, runBuffer_.size());
}

void ZxPrinter::endRun() {
  // The ROM prints its buffer as one run of the motor: eight dot lines, then it stops.
  if (!runBufferKnown_ || runLines_ != kCharacterRows || !runMatchesBuffer()) return;
  std::string line;
  for (uint8_t code : runBuffer_) {
    if (code == kNewline) break;
    line += CharToAsciiTable[code & 0x3F];
  }
  line.erase(line.find_last_not_of(' ') + 1);
  text_.push_back(std::move(line));
  runBufferKnown_ = false;
}

bool ZxPrinter::runMatchesBuffer() const {
  if (runFirstLine_ + kCharacterRows != sheet_.size()) return false;
  for (int row = 0; row < kCharacterRows; ++row) {
    DotLine expected{};
    for (int column = 0; column < kBytesPerLine; ++column) {
      const uint8_t code = runBuffer_[static_cast<std::size_t>(column)];
      if (code == kNewline) break;
      uint8_t pattern = memory_[kCharacterSet + (code & 0x3F) * 8 + row];
      if (code & 0x80) pattern = static_cast<uint8_t>(~pattern);
      expected[static_cast<std::size_t>(column)] = pattern;
    }
    if (expected != sheet_[runFirstLine_ + static_cast<std::size_t>(row)]) return false;
  }
  return true;
}

// ---- snapshot section ----

namespace {

void put32(std::vector<uint8_t>& out, uint64_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void put64(std::vector<uint8_t>& out, uint64_t v) {
  for (int i = 0; i < 8; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

class Reader {
 public:
  Reader(const uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  bool ok() const { return ok_; }
  bool atEnd() const { return at_ == size_; }
  uint64_t get(int bytes) {
    if (size_ - at_ < static_cast<std::size_t>(bytes)) {
      ok_ = false;
      return 0;
    }
    uint64_t v = 0;
    for (int i = 0; i < bytes; ++i) v |= uint64_t{data_[at_++]} << (8 * i);
    return v;
  }
  bool bytes(uint8_t* to, std::size_t count) {
    if (size_ - at_ < count) return ok_ = false;
    std::memcpy(to, data_ + at_, count);
    at_ += count;
    return true;
  }

 private:
  const uint8_t* data_;
  std::size_t size_;
  std::size_t at_ = 0;
  bool ok_ = true;
};

}  // namespace

void ZxPrinter::saveState(std::vector<uint8_t>& out) const {
  out.push_back(static_cast<uint8_t>(motorOn_ | slow_ << 1 | stylus_ << 2 | startLatch_ << 3 |
                                     pulseLatch_ << 4 | lineOnPaper_ << 5 |
                                     runBufferKnown_ << 6));
  put32(out, position_);
  put64(out, dropped_);
  put64(out, runFirstLine_);
  put64(out, runLines_);
  out.insert(out.end(), runBuffer_.begin(), runBuffer_.end());
  put32(out, sheet_.size());
  for (const DotLine& line : sheet_) out.insert(out.end(), line.begin(), line.end());
  put32(out, text_.size());
  for (const std::string& line : text_) {
    put32(out, line.size());
    out.insert(out.end(), line.begin(), line.end());
  }
}

bool ZxPrinter::loadState(const uint8_t* data, std::size_t size, uint32_t version) {
  if (version != 1 && version != 2) return false;
  Reader in(data, size);
  const uint64_t flags = in.get(1);
  uint64_t position = in.get(4);
  if (version == 1) {
    // Saved with 250 T-states a pulse (500 units, a pass of 192,000): the same point of the
    // pass, in today's units.
    constexpr uint64_t kVersion1UnitsPerPulse = 500, kVersion1PassUnits = 384 * 500;
    if (position >= kVersion1PassUnits) return false;
    if (position > kFirstPulseUnits) {
      position = kFirstPulseUnits + (position - kFirstPulseUnits) * kUnitsPerPulse / kVersion1UnitsPerPulse;
    }
  }
  const uint64_t dropped = in.get(8);
  const uint64_t runFirst = in.get(8);
  const uint64_t runLines = in.get(8);
  std::array<uint8_t, 33> buffer{};
  in.bytes(buffer.data(), buffer.size());
  const uint64_t lines = in.get(4);
  if (!in.ok() || position >= kPassUnits || lines > kMaxDotLines || flags > 0x7F) return false;
  std::vector<DotLine> sheet(static_cast<std::size_t>(lines));
  for (DotLine& line : sheet) {
    if (!in.bytes(line.data(), line.size())) return false;
  }
  const uint64_t textCount = in.get(4);
  if (!in.ok() || textCount > size) return false;
  std::vector<std::string> text;
  for (uint64_t i = 0; i < textCount; ++i) {
    const uint64_t length = in.get(4);
    if (!in.ok() || length > size) return false;
    std::string line(static_cast<std::size_t>(length), ' ');
    if (!in.bytes(reinterpret_cast<uint8_t*>(line.data()), line.size())) return false;
    text.push_back(std::move(line));
  }
  if (!in.atEnd() || runFirst > sheet.size()) return false;
  motorOn_ = flags & 1;
  slow_ = flags & 2;
  stylus_ = flags & 4;
  startLatch_ = flags & 8;
  pulseLatch_ = flags & 16;
  lineOnPaper_ = (flags & 32) && !sheet.empty();
  runBufferKnown_ = (flags & 64) && memory_ != nullptr;
  position_ = static_cast<uint32_t>(position);
  dropped_ = dropped;
  runFirstLine_ = static_cast<std::size_t>(runFirst);
  runLines_ = runLines;
  runBuffer_ = buffer;
  sheet_ = std::move(sheet);
  text_ = std::move(text);
  clockKnown_ = false;  // the loading machine's clock is its own
  return true;
}

}  // namespace zx81
