// A paste far larger than any listing is cut to what may wait, with a message; Escape stops
// the typing of a paste and the emulator goes on.

#include <gtest/gtest.h>

#include <string>

#include "TestHost.h"
#include "host/ScanCodes.h"
#include "shell/Emulator.h"
#include "shell/KeyScript.h"
#include "support/SharedInputs.h"

namespace zx81::testing {
namespace {

constexpr uint16_t kELine = 0x4014;

uint16_t word(const Zx81Machine& m, uint16_t at) {
  return static_cast<uint16_t>(m.cpu.memory.bytes[at] | (m.cpu.memory.bytes[at + 1] << 8));
}

TEST(PasteBounds, AMegabytePasteIsCutAndEscapeStopsItsTyping) {
  ZX81_REQUIRE_ROM();
  TestHost host;
  EmulatorOptions options;
  options.romPath = test::sharedRomPath();
  Emulator emulator(host, options);
  emulator.startUp();
  const auto runSeconds = [&](double seconds) {
    for (int block = 0; block < seconds * kScanLinesPerSecond / 256; ++block) {
      for (int line = 0; line < 256; ++line) emulator.runScanLine();
      emulator.blockPointWork();
    }
  };
  runSeconds(2);  // the ROM waits at its prompt
  // Written for --type (p is PRINT's key), so typed key by key rather than entered whole.
  const std::string line = "10 p\"ABCDEFGHIJKLMNOPQRSTUVWXYZ\"\n";
  std::string text;
  while (text.size() < (1u << 20)) text += line;
  host.pastedText = text;
  ::testing::internal::CaptureStderr();
  runSeconds(4);
  const uint16_t typing = word(emulator.machine(), kELine);
  host.press(scan::Escape);
  EXPECT_NO_THROW(runSeconds(0.1)) << "Escape ends the paste, not the emulator";
  host.release(scan::Escape);
  const uint16_t stopped = word(emulator.machine(), kELine);
  runSeconds(4);
  const std::string said = ::testing::internal::GetCapturedStderr();
  // Cut at the end of the last whole line that fits.
  const std::size_t kept = 65536 / line.size() * line.size();
  EXPECT_NE(said.find("only " + std::to_string(kept) + " of the " + std::to_string(text.size()) +
                      " characters pasted are typed"),
            std::string::npos)
      << said;
  EXPECT_NE(said.find("typing stopped by Escape"), std::string::npos) << said;
  EXPECT_GT(typing, 0x4000) << "the paste was typing its line";
  EXPECT_EQ(word(emulator.machine(), kELine), stopped) << "nothing more is typed";
}

}  // namespace
}  // namespace zx81::testing
