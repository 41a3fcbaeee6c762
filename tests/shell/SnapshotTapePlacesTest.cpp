// A snapshot names the tape its deck held; that tape is opened again only inside the
// current directory or the snapshot's own, so a hostile snapshot cannot read any file.

#include <gtest/gtest.h>

#include <string>

#include "ProcessSupport.h"

namespace zx81::testing {
namespace {

TEST(SnapshotTapePlaces, ATapeOutsideTheTwoDirectoriesIsNotOpened) {
  ZX81_REQUIRE_ROM();
  const fs::path dir = emptyDir("snapshot-tape-places");
  fs::create_directories(dir / "work");
  fs::create_directories(dir / "outside");
  fs::create_directories(dir / "elsewhere");
  fs::copy_file(test::sampleProgramPath("dignut.p"), dir / "outside" / "secret.p");
  fs::copy_file(test::sampleProgramPath("dignut.p"), dir / "work" / "game.p");
  const std::string rom = quote(sharedRom());
  const std::string inWork = "cd " + quote((dir / "work").string()) + " && ";
  // A real-time tape is in the deck by the name it was given.
  for (const char* taken : {"../outside/secret.p", "game.p"}) {
    const std::string snap = std::string(taken) == "game.p" ? "game.z81snap" : "hostile.z81snap";
    const ProcessRun run = runEmulator(
        "--headless --no-autoload --rom " + rom + " --tape-speed real " + taken + " --run-for 0.5 --snapshot-save " + snap, inWork);
    ASSERT_EQ(run.exitCode, 0) << run.err;
  }
  const ProcessRun hostile = runEmulator("--headless --snapshot hostile.z81snap --run-for 0.1", inWork);
  EXPECT_EQ(hostile.exitCode, 0) << hostile.err;
  EXPECT_NE(hostile.err.find("the tape ../outside/secret.p it had in the deck cannot be read"), std::string::npos)
      << hostile.err;
  EXPECT_NE(hostile.err.find("the deck is left empty"), std::string::npos) << hostile.err;
  // Beside the snapshot, from another directory, and in the current one: opened.
  for (const std::string& where : {std::string("elsewhere"), std::string("work")}) {
    const ProcessRun fine = runEmulator("--headless --snapshot " + quote((dir / "work" / "game.z81snap").string()) +
                                            " --run-for 0.1",
                                        "cd " + quote((dir / where).string()) + " && ");
    EXPECT_EQ(fine.exitCode, 0) << fine.err;
    EXPECT_EQ(fine.err.find("cannot be read"), std::string::npos) << where << ": " << fine.err;
  }
}

}  // namespace
}  // namespace zx81::testing
