#include "shell/control/LoopbackAddress.h"

namespace zx81 {

bool parseLoopbackAddress(const std::string& text, uint16_t& port, std::string& error) {
  const std::size_t colon = text.rfind(':');
  const std::string host = colon == std::string::npos ? std::string() : text.substr(0, colon);
  if (host != "127.0.0.1" && host != "localhost") {
    error = "\"" + text + "\" must be 127.0.0.1:PORT: the channel listens on the loopback address only";
    return false;
  }
  const std::string digits = text.substr(colon + 1);
  if (digits.empty() || digits.size() > 5 || digits.find_first_not_of("0123456789") != std::string::npos ||
      std::stoul(digits) > 65535) {
    error = "\"" + text + "\": the port must be a number from 0 to 65535";
    return false;
  }
  port = static_cast<uint16_t>(std::stoul(digits));
  return true;
}

}  // namespace zx81
