#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "support/ProcessTempDir.h"
#include "shell/Emulator.h"
#include "TestHost.h"

namespace zx81::testing {

// An 8 KB ROM of zero bytes: the machine then runs NOPs from address 0.
inline std::string zeroRomPath() {
  static const std::string path = [] {
    const std::string p = zx81::test::processTempDir() + "/shell-zeros.rom";
    std::ofstream out(p, std::ios::binary);
    const std::vector<char> zeros(8192, 0);
    out.write(zeros.data(), static_cast<std::streamsize>(zeros.size()));
    return p;
  }();
  return path;
}

class ShellTest : public ::testing::Test {
 protected:
  TestHost host;
  EmulatorOptions options;
  std::unique_ptr<Emulator> emulator;

  void create() {
    if (options.romPath == "Zx81.Rom") options.romPath = zeroRomPath();
    emulator = std::make_unique<Emulator>(host, options);
  }
  void start() {
    create();
    emulator->startUp();
  }
  MachineState& state() { return emulator->machine().state; }
  Zx81Machine& machine() { return emulator->machine(); }
};

}  // namespace zx81::testing
