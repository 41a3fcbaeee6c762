// A snapshot restored through the control channel goes on exactly as the run it was taken
// from: one written where --run-for ended a run was taken before that block point's work,
// which the next run through the channel does first.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "host/HeadlessHost.h"
#include "shell/Emulator.h"
#include "shell/control/ControlCommands.h"
#include "shell/control/Json.h"
#include "shell/control/MachineDriver.h"
#include "support/ProcessTempDir.h"
#include "support/SharedInputs.h"

namespace zx81 {
namespace {

EmulatorOptions romOptions(uint64_t blocks) {
  EmulatorOptions options;
  options.romPath = test::sharedRomPath();
  options.runForLines = blocks * 256;
  return options;
}

// The whole state where --run-for ends a run of that many blocks from a fresh machine.
std::vector<uint8_t> stateAfter(uint64_t blocks) {
  HeadlessHost host;
  Emulator emulator(host, romOptions(blocks));
  emulator.startUp();
  try {
    emulator.mainLoop();
  } catch (const ProgramExit&) {
  }
  return emulator.takeSnapshot();
}

Json ask(ControlCommands& commands, const std::string& request) {
  std::string error;
  const std::optional<Json> parsed = parseJson(request, error);
  EXPECT_TRUE(parsed) << error;
  const std::optional<Json> answer = commands.start(*parsed);
  EXPECT_TRUE(answer) << request;
  return answer.value_or(Json());
}

TEST(ControlSnapshot, ARunStoppedByRunForGoesOnThroughTheChannelAsTheRunThatNeverStopped) {
  ZX81_REQUIRE_ROM();
  constexpr uint64_t kTaken = 200, kFurther = 50;  // blocks: the ROM at its prompt, then idle
  const std::vector<uint8_t> whole = stateAfter(kTaken + kFurther);
  const std::vector<uint8_t> taken = stateAfter(kTaken);

  // The snapshot loaded by the channel's command, which takes names in the current directory.
  const std::filesystem::path dir = std::filesystem::path(test::processTempDir()) / "control-snapshot";
  std::filesystem::create_directories(dir);
  const std::filesystem::path before = std::filesystem::current_path();
  std::filesystem::current_path(dir);
  std::ofstream("taken.z81snap", std::ios::binary)
      .write(reinterpret_cast<const char*>(taken.data()), static_cast<std::streamsize>(taken.size()));

  HeadlessHost host;
  Emulator emulator(host, romOptions(kFurther));
  emulator.startUp();
  MachineDriver driver(emulator);
  ControlState state;
  ControlCommands commands(emulator, driver, state);
  const Json loaded = ask(commands, R"({"cmd":"snapshot-load","file":"taken.z81snap"})");
  std::filesystem::current_path(before);
  ASSERT_TRUE(loaded.find("ok")->asBool()) << loaded.dump();
  // Run until --run-for ends this run too, kFurther blocks on.
  bool ended = false;
  try {
    for (int turns = 0; turns < 1000; ++turns) driver.run(RunGoal{});
  } catch (const ProgramExit&) {
    ended = true;
  }
  ASSERT_TRUE(ended);
  EXPECT_EQ(driver.lines(), kFurther * 256);
  EXPECT_TRUE(emulator.takeSnapshot() == whole) << "the whole states differ";
}

}  // namespace
}  // namespace zx81
