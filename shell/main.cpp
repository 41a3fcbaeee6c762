#include <cstdio>

int main() {
  std::puts("zx81: not yet");
  return 0;
}
