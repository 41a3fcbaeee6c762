#include "host/Host.h"

#include <chrono>
#include <cstdio>

namespace zx81 {

void Host::printText(std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
}

uint16_t monotonicTick() {
  using Clock = std::chrono::steady_clock;
  static const Clock::time_point start = Clock::now();
  const auto ns = static_cast<unsigned __int128>(
      std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - start).count());
  // ticks = seconds * 1,193,182 / 65,536
  return static_cast<uint16_t>(ns * 1193182u / (65536ull * 1000000000ull));
}

}  // namespace zx81
