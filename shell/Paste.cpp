// Text pasted into the window, typed as --type types it, in step with the ROM.

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "shell/Emulator.h"
#include "shell/ListingPaste.h"

namespace zx81 {

namespace {

// The characters left out (whole, as UTF-8), each once, for the message; count is set to
// how many there were.
std::string listed(const std::string& text, std::size_t& count) {
  std::vector<std::string> distinct;
  count = 0;
  for (std::size_t i = 0, length = 1; i < text.size(); i += length, ++count) {
    length = utf8Length(text, i);
    std::string c = text.substr(i, length);
    if (std::find(distinct.begin(), distinct.end(), c) == distinct.end()) distinct.push_back(std::move(c));
  }
  std::string out;
  for (const std::string& c : distinct) {
    if (!out.empty()) out += ' ';
    out += c == "\t" ? std::string("tab") : c;
  }
  return out;
}

}  // namespace

void Emulator::advancePaste() {
  if (const std::string text = host_.takePastedText(); !text.empty()) {
    std::string skipped;
    std::vector<std::string> refusals;
    std::vector<KeyStroke> strokes = pastedProgramStrokes(machine_, text, refusals);
    for (const std::string& refusal : refusals) {
      std::fprintf(stderr, "zx81: paste: %s (left out)\n", refusal.c_str());
    }
    if (strokes.empty() && refusals.empty()) strokes = pastedTextStrokes(text, skipped);
    if (!skipped.empty()) {
      std::size_t count = 0;
      const std::string characters = listed(skipped, count);
      std::fprintf(stderr, "zx81: paste: left out %zu character%s the ZX81 has no key for: %s\n",
                   count, count == 1 ? "" : "s", characters.c_str());
    }
    pastedLater_.insert(pastedLater_.end(), strokes.begin(), strokes.end());
  }
  // It starts once the keys of the paste itself (the Shift of Ctrl+Shift+V) are up for
  // the ZX81, or its first key would be shifted.
  std::vector<uint8_t> held;
  for (uint8_t code = 1; code < 128; ++code) {
    if (host_.keyStates[code] & 0x80) held.push_back(code);
  }
  const bool keyboardIdle = host_.keyQueue.empty() && machine_.halfRowsPressedBy(held) == 0;
  if (paste_ == nullptr && !pastedLater_.empty() && keyboardIdle) {
    KeyScriptTiming timing;
    timing.startLines = 0;  // as soon as the ROM waits for a key
    paste_ = std::make_unique<KeyScript>(pastedLater_, timing);
    pastedLater_.clear();
  }
  if (paste_ != nullptr) {
    paste_->advance(256, host_.keyStates, machine_);
    if (paste_->finished()) paste_.reset();
  }
}

}  // namespace zx81
