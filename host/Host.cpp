#include "host/Host.h"

#include <cstdio>

namespace zx81 {

void Host::printText(std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
}

}  // namespace zx81
