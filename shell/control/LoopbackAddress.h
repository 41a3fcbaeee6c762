#pragma once

#include <cstdint>
#include <string>

namespace zx81 {

// "127.0.0.1:PORT" or "localhost:PORT" (PORT 0: any free port); false with the reason
// for anything else: the channels listen on the loopback address only.
bool parseLoopbackAddress(const std::string& text, uint16_t& port, std::string& error);

}  // namespace zx81
