// The printer inside the running emulator: the title while the motor runs, the paper file
// written as lines are fed, and F4.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "PngRead.h"
#include "TestHost.h"
#include "host/ScanCodes.h"
#include "shell/Emulator.h"
#include "support/ProcessTempDir.h"
#include "support/SharedInputs.h"

namespace zx81::testing {
namespace {

namespace fs = std::filesystem;

TEST(PrinterShell, TheTitleSaysPrintingWhileTheMotorRunsAndF4TearsOffTheSheet) {
  ZX81_REQUIRE_ROM();
  const fs::path dir = fs::path(zx81::test::processTempDir()) / "printer-shell";
  fs::remove_all(dir);
  fs::create_directories(dir);
  TestHost host;
  EmulatorOptions options;
  options.romPath = zx81::test::sharedRomPath();
  options.devices.zxPrinter = true;
  options.printer = {true, (dir / "paper.png").string(), ""};
  KeyScriptParse keys = parseKeyScript("{wait 2}{shift+s}\"hi\"\n");
  ASSERT_TRUE(keys.error.empty()) << keys.error;
  KeyScript script(keys.strokes);
  Emulator emulator(host, options, &script);
  emulator.startUp();
  const auto runSeconds = [&](double seconds) {
    for (uint64_t line = 0; line < static_cast<uint64_t>(seconds * (kTStatesPerSecond / kScanLineTStates)); ++line) {
      emulator.runScanLine();
      if ((emulator.machine().state.scanLineCounter & 255) == 0) {
        host.clock += 1000000;  // a host second a block: every write is due
        emulator.atBlockPoint();
      }
    }
  };
  runSeconds(5);
  const auto printing = std::find_if(host.titles.begin(), host.titles.end(), [](const std::string& t) {
    return t.find(" - printing") != std::string::npos;
  });
  ASSERT_NE(printing, host.titles.end()) << "the title never said printing";
  EXPECT_EQ(*printing, "zx81 - unpaced - printing");
  EXPECT_EQ(host.title, "zx81 - unpaced") << "the motor has stopped";
  EXPECT_EQ(readPng((dir / "paper.png").string()).height, 8) << "written once the line was fed";

  host.press(scan::F4);
  host.onWait = [](TestHost& h) {
    h.release(scan::F4);
    return true;
  };
  ::testing::internal::CaptureStderr();
  emulator.atBlockPoint();
  const std::string told = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(told.find("written to " + (dir / "paper.png").string()), std::string::npos) << told;
  EXPECT_TRUE(emulator.machine().devices().find<ZxPrinter>()->sheet().empty()) << "a fresh sheet";
}

}  // namespace
}  // namespace zx81::testing
