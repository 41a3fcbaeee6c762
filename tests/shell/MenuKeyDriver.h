#pragma once

// F9's menu opened in the running emulator and driven as a window delivers input: one
// change a key wait (a key pressed or released, the controller moved, or nothing), with
// the host's clock moved on by a set step at every wait so that held keys repeat by it.
// What is left when the menu closes stays in steps.

#include <cassert>
#include <cstdint>
#include <deque>
#include <functional>
#include <initializer_list>

#include "TestHost.h"
#include "shell/Emulator.h"

namespace zx81::testing {

class MenuKeyDriver {
 public:
  using Step = std::function<void(TestHost&)>;

  // Each key pressed and released, a wait each.
  void taps(std::initializer_list<uint8_t> keys) {
    for (uint8_t k : keys) {
      press(k);
      release(k);
    }
  }
  void press(uint8_t key) { steps.push_back([key](TestHost& h) { h.keyStates[key] = 0x80; }); }
  void release(uint8_t key) { steps.push_back([key](TestHost& h) { h.keyStates[key] = 0; }); }
  // Waits that change nothing but the clock.
  void idle(int waits) {
    for (int i = 0; i < waits; ++i) steps.push_back([](TestHost&) {});
  }
  // The key held down for the given host time (at the clock's step a wait), then let go.
  void hold(uint8_t key, uint64_t micros) {
    assert(microsPerWait > 0);
    press(key);
    idle(static_cast<int>(micros / microsPerWait));
    release(key);
  }

  // The menu opened and driven by the steps queued; returns when it closes, or when the
  // steps run out (the wait then can never end).
  void openMenu(TestHost& host, Emulator& emulator) {
    host.onWait = [this](TestHost& h) {
      if (seen) seen(h);
      if (steps.empty()) return false;
      const Step step = steps.front();
      steps.pop_front();
      h.clock += microsPerWait;
      step(h);
      return true;
    };
    emulator.openMenu();
  }

  std::deque<Step> steps;
  Step seen;  // at every wait, before its step
  // None by default: the clock stands still, as the tests of printer paper need.
  uint64_t microsPerWait = 0;
};

}  // namespace zx81::testing
