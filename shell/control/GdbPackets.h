#pragma once

// The framing of the GDB remote serial protocol: "$payload#cc" (cc the payload's byte sum
// modulo 256 in two hex digits), acknowledged by "+" or "-" until no-ack mode; byte 0x03
// outside a packet is an interrupt; inside a packet "}" escapes the next byte (XOR 0x20).

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>

namespace zx81 {

inline constexpr std::size_t kMaxGdbPacket = 64 * 1024;

class GdbPacketReader {
 public:
  enum class Event { None, Packet, Interrupt, BadChecksum, Oversized, Ack, Nack };
  void feed(std::string_view bytes);
  // The next event; payload holds a packet's bytes, unescaped.
  Event next(std::string& payload);
  // Bytes of a packet begun but not ended.
  bool partial() const { return state_ != State::Idle; }

 private:
  enum class State { Idle, Payload, Check1, Check2 };
  struct Item {
    Event event;
    std::string payload;
  };
  State state_ = State::Idle;
  std::string raw_;
  uint8_t sum_ = 0;
  int check_ = 0;
  bool oversized_ = false;
  std::deque<Item> ready_;
};

// "$payload#cc" with "$", "#", "}" and "*" in the payload escaped.
std::string gdbFrame(std::string_view payload);

// Hex digits to bytes; nullopt when the text is not whole pairs of hex digits.
std::optional<std::string> fromHex(std::string_view hex);
std::string toHex(std::string_view bytes);
// A hex number of at most 8 digits; nullopt for anything else.
std::optional<uint32_t> hexNumber(std::string_view text);

}  // namespace zx81
