#include "shell/control/Transport.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <utility>

namespace zx81 {

ByteStream::~ByteStream() { close(); }

ByteStream& ByteStream::operator=(ByteStream&& other) noexcept {
  if (this != &other) {
    close();
    in_ = std::exchange(other.in_, -1);
    out_ = std::exchange(other.out_, -1);
    owns_ = other.owns_;
    pending_ = std::move(other.pending_);
  }
  return *this;
}

void ByteStream::close() {
  if (owns_ && in_ >= 0) ::close(in_);
  if (owns_ && out_ >= 0 && out_ != in_) ::close(out_);
  in_ = out_ = -1;
  pending_.clear();
}

bool ByteStream::readAvailable(std::string& text) {
  if (in_ < 0) return false;
  for (int reads = 0; reads < 16; ++reads) {
    pollfd p{in_, POLLIN, 0};
    if (::poll(&p, 1, 0) <= 0) return true;
    if ((p.revents & (POLLIN | POLLHUP | POLLERR)) == 0) return true;
    char buffer[16384];
    const ssize_t n = ::read(in_, buffer, sizeof buffer);
    if (n == 0) return false;
    if (n < 0) return errno == EINTR || errno == EAGAIN;
    text.append(buffer, static_cast<std::size_t>(n));
  }
  return true;
}

void ByteStream::send(std::string_view bytes) {
  if (out_ >= 0) pending_.append(bytes);
}

bool ByteStream::flush() {
  while (!pending_.empty()) {
    pollfd p{out_, POLLOUT, 0};
    if (::poll(&p, 1, 0) <= 0 || (p.revents & POLLOUT) == 0) {
      if (p.revents & (POLLERR | POLLHUP)) return false;
      break;
    }
    // No more than a pipe takes at once without blocking (PIPE_BUF), so that a blocking
    // standard output never holds the emulator up.
    const std::size_t chunk = std::min<std::size_t>(pending_.size(), 4096);
    const ssize_t n = ::send(out_, pending_.data(), chunk, MSG_NOSIGNAL | MSG_DONTWAIT);
    ssize_t written = n;
    if (n < 0 && errno == ENOTSOCK) written = ::write(out_, pending_.data(), chunk);
    if (written < 0) {
      if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) break;
      return false;
    }
    pending_.erase(0, static_cast<std::size_t>(written));
  }
  return pending_.size() <= kMaxPendingOutput;
}

void ByteStream::drain(int milliseconds) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
  while (!pending_.empty() && std::chrono::steady_clock::now() < end) {
    if (!flush()) return;
    pollfd p{out_, POLLOUT, 0};
    ::poll(&p, 1, 10);
  }
}

Listener::~Listener() {
  if (fd_ >= 0) ::close(fd_);
}

bool Listener::listen(uint16_t port, std::string& error) {
  fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd_ < 0) {
    error = std::strerror(errno);
    return false;
  }
  const int yes = 1;
  ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(port);
  if (::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd_, 4) != 0) {
    error = "cannot listen on 127.0.0.1:" + std::to_string(port) + ": " + std::strerror(errno);
    return false;
  }
  socklen_t length = sizeof address;
  ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
  port_ = ntohs(address.sin_port);
  return true;
}

int Listener::accept() {
  if (fd_ < 0) return -1;
  const int client = ::accept4(fd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
  if (client >= 0) {
    const int yes = 1;
    ::setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
  }
  return client;
}

}  // namespace zx81
