#include "host/Host.h"

#include "host/AudioOutput.h"

#include <chrono>
#include <cstdio>

namespace zx81 {

// Standard error: what a run prints on standard output (a listing) is all that is there.
void Host::printText(std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stderr);
}

void Host::keyEvent(uint8_t code, bool down) {
  if (code == 0) return;
  if (queueKeys) {
    keyQueue.push_back({code, down});
  } else {
    keyStates[code & 0x7F] = down ? 0x80 : 0;
  }
}

bool Host::applyQueuedKey() {
  if (keyQueue.empty()) return false;
  const KeyChange change = keyQueue.front();
  keyQueue.pop_front();
  keyStates[change.code & 0x7F] = change.down ? 0x80 : 0;
  return true;
}

namespace {

uint64_t nanosecondsSinceStart() {
  using Clock = std::chrono::steady_clock;
  static const Clock::time_point start = Clock::now();
  return static_cast<uint64_t>(
      std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - start).count());
}

}  // namespace

uint16_t tickAt(uint64_t nanoseconds) {
  // A tick every 48.916 ms.
  return static_cast<uint16_t>(nanoseconds / kTickNanoseconds);
}

uint16_t monotonicTick() { return tickAt(nanosecondsSinceStart()); }

uint64_t monotonicMicroseconds() { return nanosecondsSinceStart() / 1000; }

std::unique_ptr<AudioOutput> Host::openAudio(int /*sampleRate*/, std::string& error) {
  error.clear();  // none here, and nothing to say
  return nullptr;
}

}  // namespace zx81
