#include "shell/control/GdbPackets.h"

namespace zx81 {

namespace {

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string unescape(const std::string& raw) {
  std::string out;
  out.reserve(raw.size());
  for (std::size_t i = 0; i < raw.size(); ++i) {
    if (raw[i] == '}' && i + 1 < raw.size()) {
      out += static_cast<char>(raw[++i] ^ 0x20);
    } else {
      out += raw[i];
    }
  }
  return out;
}

}  // namespace

void GdbPacketReader::feed(std::string_view bytes) {
  for (const char c : bytes) {
    switch (state_) {
      case State::Idle:
        if (c == '$') {
          state_ = State::Payload;
          raw_.clear();
          sum_ = 0;
          oversized_ = false;
        } else if (c == '\x03') {
          ready_.push_back({Event::Interrupt, {}});
        } else if (c == '+') {
          ready_.push_back({Event::Ack, {}});
        } else if (c == '-') {
          ready_.push_back({Event::Nack, {}});
        }  // anything else between packets is noise
        break;
      case State::Payload:
        if (c == '#') {
          state_ = State::Check1;
          break;
        }
        sum_ = static_cast<uint8_t>(sum_ + static_cast<uint8_t>(c));
        if (raw_.size() >= kMaxGdbPacket) {
          oversized_ = true;
          raw_.clear();
          raw_.shrink_to_fit();
        }
        if (!oversized_) raw_ += c;
        break;
      case State::Check1:
      case State::Check2: {
        const int digit = hexDigit(c);
        if (state_ == State::Check1) {
          check_ = digit < 0 ? -1 : digit << 4;
          state_ = State::Check2;
          break;
        }
        state_ = State::Idle;
        if (oversized_) {
          ready_.push_back({Event::Oversized, {}});
        } else if (check_ < 0 || digit < 0 || (check_ | digit) != sum_) {
          ready_.push_back({Event::BadChecksum, {}});
        } else {
          ready_.push_back({Event::Packet, unescape(raw_)});
        }
        raw_.clear();
        break;
      }
    }
  }
}

GdbPacketReader::Event GdbPacketReader::next(std::string& payload) {
  if (ready_.empty()) return Event::None;
  Item item = std::move(ready_.front());
  ready_.pop_front();
  payload = std::move(item.payload);
  return item.event;
}

std::string gdbFrame(std::string_view payload) {
  std::string out = "$";
  uint8_t sum = 0;
  const auto put = [&](char c) {
    out += c;
    sum = static_cast<uint8_t>(sum + static_cast<uint8_t>(c));
  };
  for (const char c : payload) {
    if (c == '$' || c == '#' || c == '}' || c == '*') {
      put('}');
      put(static_cast<char>(c ^ 0x20));
    } else {
      put(c);
    }
  }
  static constexpr char kHex[] = "0123456789abcdef";
  out += '#';
  out += kHex[sum >> 4];
  out += kHex[sum & 15];
  return out;
}

std::optional<std::string> fromHex(std::string_view hex) {
  if (hex.size() % 2 != 0) return std::nullopt;
  std::string out;
  for (std::size_t i = 0; i < hex.size(); i += 2) {
    const int high = hexDigit(hex[i]);
    const int low = hexDigit(hex[i + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    out += static_cast<char>(high << 4 | low);
  }
  return out;
}

std::string toHex(std::string_view bytes) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  for (const char c : bytes) {
    out += kHex[static_cast<uint8_t>(c) >> 4];
    out += kHex[static_cast<uint8_t>(c) & 15];
  }
  return out;
}

std::optional<uint32_t> hexNumber(std::string_view text) {
  if (text.empty() || text.size() > 8) return std::nullopt;
  uint32_t n = 0;
  for (const char c : text) {
    const int d = hexDigit(c);
    if (d < 0) return std::nullopt;
    n = n << 4 | static_cast<uint32_t>(d);
  }
  return n;
}

}  // namespace zx81
