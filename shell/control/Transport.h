#pragma once

// The channels' byte streams, never blocking: standard input and output, or one TCP client
// on the loopback address. Input is read when poll says it is there; output waits in a
// buffer and goes out as the other end takes it, so a slow client costs the emulator
// nothing (a client that lets more than kMaxPendingOutput pile up is dropped).

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "shell/control/LoopbackAddress.h"

namespace zx81 {

inline constexpr std::size_t kMaxPendingOutput = 64u << 20;

class ByteStream {
 public:
  ByteStream() = default;
  ByteStream(int in, int out, bool ownsFds) : in_(in), out_(out), owns_(ownsFds) {}
  ~ByteStream();
  ByteStream(const ByteStream&) = delete;
  ByteStream& operator=(const ByteStream&) = delete;
  ByteStream(ByteStream&& other) noexcept { *this = std::move(other); }
  ByteStream& operator=(ByteStream&& other) noexcept;

  bool open() const { return in_ >= 0; }
  int inputFd() const { return in_; }
  int outputFd() const { return out_; }
  // Reads what is there now into text (appended); false once the other end has gone.
  bool readAvailable(std::string& text);
  void send(std::string_view bytes);
  // Writes what the other end takes now; false once it has gone or fallen too far behind.
  bool flush();
  bool wantsWrite() const { return !pending_.empty(); }
  // Writes what is left, waiting up to the given milliseconds (for the last answer).
  void drain(int milliseconds);
  void close();

 private:
  int in_ = -1;
  int out_ = -1;
  bool owns_ = false;
  std::string pending_;
};

// A TCP listener on 127.0.0.1.
class Listener {
 public:
  ~Listener();
  // False with the reason when the port cannot be had.
  bool listen(uint16_t port, std::string& error);
  uint16_t port() const { return port_; }
  int fd() const { return fd_; }
  // A client waiting to be taken, non-blocking, or -1.
  int accept();

 private:
  int fd_ = -1;
  uint16_t port_ = 0;
};

}  // namespace zx81
