#include "host/HeadlessHost.h"

#include <chrono>
#include <thread>

namespace zx81 {

void HeadlessHost::idle() { std::this_thread::sleep_for(std::chrono::milliseconds(1)); }

}  // namespace zx81
