#pragma once

// A host for the shell's tests: records its calls, has a tick that moves only when the
// test says so, and changes key states on a schedule of 256-line points and waits.

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "host/Host.h"

namespace zx81::testing {

class TestHost : public Host {
 public:
  // A window's key events and its key waits' handing over of queued changes.
  using Host::applyQueuedKey;
  using Host::keyEvent;
  std::vector<std::string> calls;
  std::string printed;
  std::string title;
  std::vector<std::string> titles;  // every title set, in order
  int fullscreenToggles = 0;
  std::string droppedFile;  // handed out once by takeDroppedFile
  std::string pastedText;   // handed out once by takePastedText

  uint16_t tick = 0;
  int idlesPerTick = 3;  // the tick moves on after this many idle() calls
  int idleCalls = 0;
  int readTickCalls = 0;
  int polls = 0;
  int waits = 0;
  // Called at the start of every 256-line point and of every key wait; the wait's result
  // is onWait's (no onWait: nothing can end the wait).
  std::function<void(TestHost&)> onPoll;
  std::function<bool(TestHost&)> onWait;

  void setGraphicsMode() override { calls.push_back("setGraphicsMode"); }
  void setTextMode() override { calls.push_back("setTextMode"); }
  void installKeyboardHandler() override {
    Host::installKeyboardHandler();
    calls.push_back("installKeyboardHandler");
  }
  void restoreKeyboardHandler() override { calls.push_back("restoreKeyboardHandler"); }
  uint16_t readTick() override {
    ++readTickCalls;
    return tick;
  }
  // The fine clock moves a millisecond per idle() too.
  uint64_t clock = 0;
  uint64_t readClock() override { return clock; }
  std::vector<uint64_t> shownAt;  // the clock at every showFrame
  void showFrame() override { shownAt.push_back(clock); }
  void idle() override {
    clock += 1000;
    if (++idleCalls % idlesPerTick == 0) ++tick;
  }
  void pollEvents() override {
    ++polls;
    if (onPoll) onPoll(*this);
  }
  bool waitForInput() override {
    ++waits;
    return onWait ? onWait(*this) : false;
  }
  void setTitle(const std::string& t) override {
    title = t;
    titles.push_back(t);
  }
  bool toggleFullscreen() override {
    ++fullscreenToggles;
    return true;
  }
  std::string takeDroppedFile() override { return std::exchange(droppedFile, std::string()); }
  std::string takePastedText() override { return std::exchange(pastedText, std::string()); }
  void printText(std::string_view text) override {
    calls.push_back("printText");
    printed += text;
  }

  void press(uint8_t code) { keyStates[code] = 0x80; }
  void release(uint8_t code) { keyStates[code] = 0; }
};

}  // namespace zx81::testing
