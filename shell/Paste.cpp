// Text pasted into the window, typed as --type types it, in step with the ROM.

#include <algorithm>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "host/ScanCodes.h"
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

// What a paste may leave waiting to be typed: a long listing, and far less memory than a
// runaway clipboard would take as key events.
constexpr std::size_t kMostPasted = 64 * 1024;

// The next line of the text (with its newline), taken off its front.
std::string nextLine(std::string& text) {
  const std::size_t end = std::min(text.find('\n'), text.size() - 1) + 1;
  std::string line = text.substr(0, end);
  text.erase(0, end);
  return line;
}

}  // namespace

void Emulator::advancePaste() {
  if (std::string text = host_.takePastedText(); !text.empty()) {
    const std::size_t room = kMostPasted - std::min(kMostPasted, pastedText_.size());
    if (text.size() > room) {
      // Cut at a line's end where there is one, so that no half line is typed.
      const std::size_t newline = room == 0 ? std::string::npos : text.rfind('\n', room - 1);
      const std::size_t kept = newline == std::string::npos ? room : newline + 1;
      std::fprintf(stderr, "zx81: paste: only %zu of the %zu characters pasted are typed (at most %zu wait at "
                   "once); the rest, from \"%.20s\" on, is left out\n",
                   kept, text.size(), kMostPasted, text.c_str() + kept);
      text.resize(kept);
    }
    std::vector<std::string> refusals;
    std::vector<KeyStroke> strokes = pastedProgramStrokes(machine_, text, refusals);
    for (const std::string& refusal : refusals) {
      std::fprintf(stderr, "zx81: paste: %s (left out)\n", refusal.c_str());
    }
    if (!strokes.empty()) {
      pastedLater_.insert(pastedLater_.end(), strokes.begin(), strokes.end());
    } else if (refusals.empty()) {
      // Kept as text and looked at a line at a time, so that no more than a line is ever
      // held as key events.
      std::string skipped, inLine, rest = text;
      while (!rest.empty()) {
        pastedTextStrokes(nextLine(rest), inLine);
        skipped += inLine;
      }
      if (!skipped.empty()) {
        std::size_t count = 0;
        const std::string characters = listed(skipped, count);
        std::fprintf(stderr, "zx81: paste: left out %zu character%s the ZX81 has no key for: %s\n",
                     count, count == 1 ? "" : "s", characters.c_str());
      }
      pastedText_ += text;
    }
  }
  // Escape stops the typing of a paste; the emulator goes on.
  if ((paste_ != nullptr || !pastedText_.empty() || !pastedLater_.empty()) &&
      (host_.keyStates[scan::Escape] & 0x80) != 0) {
    std::fprintf(stderr, "zx81: paste: typing stopped by Escape (%zu characters not typed)\n", pastedText_.size());
    paste_.reset();
    pastedText_.clear();
    pastedLater_.clear();
    host_.keyStates.fill(0);  // the keys the paste held, and Escape, which ends nothing now
    return;
  }
  // It starts once the keys of the paste itself (the Shift of Ctrl+Shift+V) are up for
  // the ZX81, or its first key would be shifted.
  std::vector<uint8_t> held;
  for (uint8_t code = 1; code < 128; ++code) {
    if (host_.keyStates[code] & 0x80) held.push_back(code);
  }
  const bool keyboardIdle = host_.keyQueue.empty() && machine_.halfRowsPressedBy(held) == 0;
  if (paste_ == nullptr && (!pastedLater_.empty() || !pastedText_.empty()) && keyboardIdle) {
    KeyScriptTiming timing;
    timing.startLines = 0;  // as soon as the ROM waits for a key
    std::string ignored;
    paste_ = std::make_unique<KeyScript>(
        !pastedLater_.empty() ? std::exchange(pastedLater_, {}) : pastedTextStrokes(nextLine(pastedText_), ignored),
        timing);
  }
  if (paste_ != nullptr) {
    paste_->advance(256, host_.keyStates, machine_);
    if (paste_->finished()) paste_.reset();
  }
}

}  // namespace zx81
