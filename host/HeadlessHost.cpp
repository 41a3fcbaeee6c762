#include "host/HeadlessHost.h"

#include <chrono>
#include <thread>

namespace zx81 {

void HeadlessHost::idle() { std::this_thread::sleep_for(std::chrono::milliseconds(1)); }

void HeadlessHost::showFrame() {
  const uint64_t now = readClock();
  if (shown.count == 0) shown.first = now;
  if (shown.count > 0 && now - shown.last > shown.largestGap) shown.largestGap = now - shown.last;
  shown.last = now;
  ++shown.count;
}

}  // namespace zx81
