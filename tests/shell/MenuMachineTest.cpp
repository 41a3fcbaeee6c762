// The Machine level's sound boards, printer and model, driven through F9's menu in the
// running emulator: each fitted by "Reset with these settings" and found working in the
// machine, saved as defaults and read back by the next start.

#include <unistd.h>

#include <deque>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "MenuKeyDriver.h"
#include "PngRead.h"
#include "TestHost.h"
#include "host/ScanCodes.h"
#include "machine/devices/Chr128Board.h"
#include "machine/devices/KempstonJoystick.h"
#include "machine/devices/QuicksilvaCharacterBoard.h"
#include "machine/devices/printer/ZxPrinter.h"
#include "machine/devices/sound/AyBoard.h"
#include "machine/devices/sound/SyncSound.h"
#include "shell/CommandLine.h"
#include "shell/Emulator.h"
#include "shell/menu/WindowMenu.h"
#include "shell/settings/SettingsDefaults.h"
#include "support/ProcessTempDir.h"
#include "support/SharedInputs.h"
#include "support/TestAudioDevice.h"

namespace zx81::testing {
namespace {

namespace fs = std::filesystem;
namespace sc = zx81::scan;

constexpr uint8_t kUp = sc::Keypad8, kDown = sc::Keypad2, kRight = sc::Keypad6, kEnd = sc::Keypad1;

// A window's host with an audio device, or with one that cannot be opened.
class AudioHost final : public TestHost {
 public:
  int opened = 0;
  std::string refusal;  // not empty: the device cannot be opened, for this reason
  std::unique_ptr<AudioOutput> openAudio(int, std::string& error) override {
    if (!refusal.empty()) {
      error = refusal;
      return nullptr;
    }
    ++opened;
    return std::make_unique<zx81::test::TestAudioDevice>();
  }
};

// An 8 KB ROM of one byte repeated, so that a test sees which one the machine read.
void writeRom(const fs::path& path, char fill) {
  std::ofstream out(path, std::ios::binary);
  const std::vector<char> bytes(8192, fill);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// The menu's Machine level: RAM, processor, TV, Chroma 81, characters, joystick, sound boards,
// printer, model, then "Reset with these settings" and "Save as defaults".
const std::initializer_list<uint8_t> kIntoMachine = {kDown, kDown, sc::Enter};
const std::initializer_list<uint8_t> kToSoundBoards = {kEnd, kUp, kUp, kUp, kUp};
const std::initializer_list<uint8_t> kToPrinter = {kEnd, kUp, kUp, kUp};
const std::initializer_list<uint8_t> kToModel = {kEnd, kUp, kUp};
const std::initializer_list<uint8_t> kReset = {kEnd, kUp, sc::Enter};
const std::initializer_list<uint8_t> kSave = {kEnd, sc::Enter};

class MenuMachineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = fs::path(zx81::test::processTempDir()) / ("menu-machine-" + std::string(
        ::testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    here = fs::current_path();
    fs::current_path(dir);  // where the printer's paper goes
    writeRom(dir / "Zx81.Rom", 0);
    options.romPath = (dir / "Zx81.Rom").string();
  }
  void TearDown() override { fs::current_path(here); }

  void start(KeyScript* script = nullptr) {
    emulator = std::make_unique<Emulator>(host, options, script);
    emulator->startUp();
  }
  // The menu opened and driven by the keys tapped so far; the message line as the last
  // key left it.
  void openMenu() {
    keys.seen = [this](TestHost&) {
      if (keys.steps.size() == 1) message = emulator->menu().message();
    };
    keys.openMenu(host, *emulator);
  }
  // The value the item of this label shows once the steps queued before it are taken.
  void noteValue(const std::string& label, std::string& into) {
    keys.steps.push_back([this, label, &into](TestHost&) {
      for (const MenuItem& item : emulator->menu().model().level().items) {
        if (item.label == label) into = item.value ? item.value() : std::string("(none)");
      }
    });
  }
  void runSeconds(double seconds) {
    const auto lines = static_cast<uint64_t>(seconds * (kTStatesPerSecond / kScanLineTStates));
    for (uint64_t line = 0; line < lines; ++line) {
      emulator->runScanLine();
      if ((emulator->machine().state.scanLineCounter & 255) == 0) emulator->atBlockPoint();
    }
  }
  std::vector<fs::path> paperFiles() const {
    std::vector<fs::path> found;
    for (const auto& entry : fs::directory_iterator(dir)) {
      if (entry.path().filename().string().rfind("zx81-print-", 0) == 0) found.push_back(entry.path());
    }
    return found;
  }
  // The settings file's lines as the next start reads them, parsed.
  CommandLine nextStart() {
    std::ostringstream err;
    const std::vector<std::string> args = argumentsWithSettings({"zx81"}, (dir / "zx81.conf").string(), err);
    EXPECT_EQ(err.str(), "");
    std::vector<const char*> argv;
    for (const std::string& a : args) argv.push_back(a.c_str());
    CommandLine parsed;
    std::ostringstream out, perr;
    EXPECT_FALSE(parseCommandLine(static_cast<int>(argv.size()), argv.data(), parsed, out, perr)) << perr.str();
    return parsed;
  }
  std::string settingsText() const {
    std::ifstream in(dir / "zx81.conf");
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  fs::path dir, here;
  AudioHost host;
  EmulatorOptions options;
  std::unique_ptr<Emulator> emulator;
  MenuKeyDriver keys;
  std::string message;
  Zx81Machine& machine() { return emulator->machine(); }
};

TEST_F(MenuMachineTest, AZonxBoardFittedByTheMenuAnswersItsPortsAndOpensTheAudioDevice) {
  options.devices.sound = SoundBoards{false, false, false, false};
  start();
  ASSERT_EQ(host.opened, 0) << "no board, no device";
  keys.taps(kIntoMachine);
  keys.taps(kToSoundBoards);
  keys.taps({sc::Enter, kRight, sc::Escape});  // the sound boards' level: ZonX on
  keys.taps(kReset);
  keys.taps({sc::Escape, sc::Escape});
  openMenu();
  ZonxBoard* zonx = machine().devices().find<ZonxBoard>();
  ASSERT_NE(zonx, nullptr);
  EXPECT_EQ(host.opened, 1);
  EXPECT_TRUE(emulator->soundOutput().active());
  const TState now = machine().cpu.tStateCounter;
  machine().devices().writePort(0x00CF, 8, now);  // the latch: register 8, channel A's level
  machine().devices().writePort(0x000F, 0x0C, now + 10);
  EXPECT_EQ(zonx->chip().readRegister(8), 0x0C);
  EXPECT_EQ(emulator->menu().pending().sound, (SoundBoards{true, false, false, false}));
}

TEST_F(MenuMachineTest, ABoardFittedWhereNoAudioOpensIsFittedAndTheMessageLineSaysItRunsSilent) {
  options.devices.sound = SoundBoards{false, false, false, false};
  host.refusal = "no audio device";
  start();
  keys.taps(kIntoMachine);
  keys.taps(kToSoundBoards);
  keys.taps({sc::Enter, kDown, kDown, kRight, sc::Escape});  // SYNC on
  keys.taps(kReset);
  openMenu();
  EXPECT_NE(machine().devices().find<SyncSound>(), nullptr);
  EXPECT_EQ(message, "NO AUDIO DEVICE: RUNS SILENT");
  EXPECT_FALSE(emulator->soundOutput().active());
}

TEST_F(MenuMachineTest, ThePrinterSwitchedOnPrintsToANewPaperFileAndSwitchedOffWritesItAll) {
  ZX81_REQUIRE_ROM();
  options.romPath = zx81::test::sharedRomPath();
  // The ROM starts after the reset; two LPRINTs, a line each.
  KeyScriptParse typed = parseKeyScript("{wait 3}{shift+s}\"hi\"\n{wait 3}{shift+s}\"ho\"\n");
  ASSERT_TRUE(typed.error.empty()) << typed.error;
  KeyScript script(typed.strokes);
  start(&script);
  keys.taps(kIntoMachine);
  keys.taps(kToPrinter);
  keys.taps({kRight});
  keys.taps(kReset);
  keys.taps({sc::Escape});
  openMenu();
  ASSERT_NE(machine().devices().find<ZxPrinter>(), nullptr);
  // The top level has the PRINTER level now: its seventh item.
  std::vector<std::string> labels;
  for (const MenuItem& item : emulator->menu().model().level().items) labels.push_back(item.label);
  ASSERT_GE(labels.size(), 7u);
  EXPECT_EQ(labels[6], "PRINTER");
  // The host clock stands still: the first line is written as it is fed, the second waits
  // for the next write, which only the end (or switching the printer off) makes.
  runSeconds(10);
  ASSERT_EQ(machine().devices().find<ZxPrinter>()->textLines().size(), 2u);
  const std::vector<fs::path> papers = paperFiles();
  ASSERT_EQ(papers.size(), 1u);
  EXPECT_EQ(readPng(papers[0].string()).height, 8);
  keys.steps.clear();
  keys.taps(kIntoMachine);
  keys.taps(kToPrinter);
  keys.taps({kRight});
  keys.taps(kReset);
  keys.taps({sc::Escape});
  openMenu();
  EXPECT_EQ(machine().devices().find<ZxPrinter>(), nullptr);
  EXPECT_EQ(paperFiles(), papers);
  EXPECT_EQ(readPng(papers[0].string()).height, 16) << "both lines kept";
  for (const MenuItem& item : emulator->menu().model().level().items) EXPECT_NE(item.label, "PRINTER");
  runSeconds(0.2);  // no printer, no paper to update
}

TEST_F(MenuMachineTest, APrinterKeptWhileTheSoundBoardsChangeGoesOnInANewFileAndKeepsTheFirst) {
  ZX81_REQUIRE_ROM();
  options.romPath = zx81::test::sharedRomPath();
  options.devices.zxPrinter = true;
  options.printer = {true, (dir / "paper.png").string(), ""};
  KeyScriptParse typed = parseKeyScript("{wait 2}{shift+s}\"hi\"\n");
  ASSERT_TRUE(typed.error.empty()) << typed.error;
  KeyScript first(typed.strokes);
  start(&first);
  runSeconds(5);
  ASSERT_EQ(readPng((dir / "paper.png").string()).height, 8);
  keys.taps(kIntoMachine);
  keys.taps(kToSoundBoards);
  keys.taps({sc::Enter, kDown, kRight, sc::Escape});  // Quicksilva on as well
  keys.taps(kReset);
  openMenu();
  ASSERT_NE(machine().devices().find<QuicksilvaBoard>(), nullptr);
  // The same script's keys again, after the reset's start.
  KeyScript second(typed.strokes);
  for (int block = 0; block < 300; ++block) {
    for (int line = 0; line < 256; ++line) emulator->runScanLine();
    second.advance(256, host.keyStates, machine());
    emulator->atBlockPoint();
  }
  ASSERT_EQ(machine().devices().find<ZxPrinter>()->textLines().size(), 1u);
  EXPECT_EQ(readPng((dir / "paper.png").string()).height, 8) << "the first sheet kept";
  const std::vector<fs::path> papers = paperFiles();
  ASSERT_EQ(papers.size(), 1u);
  EXPECT_EQ(readPng(papers[0].string()).height, 8);
}

TEST_F(MenuMachineTest, AddOnsTheMenuDoesNotChangeStayFittedWhenItFitsOthers) {
  options.devices.characterBoard = CharacterBoard::Quicksilva;
  options.devices.kempstonJoystick = true;
  start();
  keys.taps(kIntoMachine);
  keys.taps(kToPrinter);
  keys.taps({kRight});
  keys.taps(kReset);
  openMenu();
  EXPECT_NE(machine().devices().find<ZxPrinter>(), nullptr);
  EXPECT_NE(machine().devices().find<QuicksilvaCharacterBoard>(), nullptr);
  EXPECT_NE(machine().devices().find<KempstonJoystick>(), nullptr);
  EXPECT_NE(machine().devices().find<ZonxBoard>(), nullptr) << "the default board";

  // The board's RAM is the machine's own from 16K up: 4K is refused, with the reason.
  keys.taps(kIntoMachine);
  keys.taps({kRight, kRight, kRight, kRight, kRight});  // 16 -> 32 -> 48 -> 1 -> 2 -> 4
  keys.taps(kReset);
  openMenu();
  EXPECT_EQ(message, "THE QS CHARACTERS NEED 16K OF RAM");
  EXPECT_EQ(machine().ramKilobytes(), 16);
}

TEST_F(MenuMachineTest, TheCharactersItemNamesTheBoardFittedAndStepsThroughThemAll) {
  options.devices.characterBoard = CharacterBoard::Quicksilva;
  start();
  std::string fitted, next, after;
  keys.taps(kIntoMachine);
  keys.taps({kDown, kDown, kDown, kDown});
  noteValue("CHARACTERS", fitted);
  keys.taps({kRight});
  noteValue("CHARACTERS", next);
  keys.taps({kRight});
  noteValue("CHARACTERS", after);
  keys.taps(kReset);
  openMenu();
  EXPECT_EQ(fitted, "QUICKSILVA");
  EXPECT_EQ(next, "NONE");
  EXPECT_EQ(after, "CHR$128");
  EXPECT_NE(machine().devices().find<Chr128Board>(), nullptr);
  EXPECT_EQ(machine().devices().find<QuicksilvaCharacterBoard>(), nullptr);
}

// The Printer level's PAPER: where the pictures go, a file name in its own case.
struct PaperCase {
  const char* name;
  std::string paperPath;  // as --printer gave it
  std::string shown;
};

class PrinterPaperItemTest : public MenuMachineTest, public ::testing::WithParamInterface<PaperCase> {};

TEST_P(PrinterPaperItemTest, ShowsWhereThePaperGoes) {
  options.devices.zxPrinter = true;
  options.printer = {true, GetParam().paperPath, ""};
  start();
  std::string shown;
  keys.taps({kDown, kDown, kDown, kDown, kDown, kDown, sc::Enter});  // PRINTER, the seventh
  noteValue("PAPER", shown);
  keys.taps({sc::Escape, sc::Escape});
  openMenu();
  EXPECT_EQ(shown, GetParam().shown);
}

INSTANTIATE_TEST_SUITE_P(
    Paper, PrinterPaperItemTest,
    ::testing::Values(PaperCase{"NumberedInTheCurrentDirectory", "", "zx81-print-*.png"},
                      PaperCase{"AFileOfTheUsers", "My-Paper.png", "My-Paper.png"}),
    [](const ::testing::TestParamInfo<PaperCase>& info) { return std::string(info.param.name); });

TEST_F(MenuMachineTest, TheTs1500ModelSetsItsRamTvAndRomFromBesideTheRomInUse) {
  writeRom(dir / "TS1500.ROM", 0x76);  // HALT: told apart from the zeros of Zx81.Rom
  options.ramKilobytes = 32;
  start();
  // From 32K (no model) on: ZX81 (16K, 50 Hz), TS1000 (2K, 60 Hz), TS1500.
  keys.taps(kIntoMachine);
  keys.taps(kToModel);
  keys.taps({kRight});
  openMenu();
  EXPECT_EQ(emulator->menu().pending().ramKilobytes, 16);
  EXPECT_EQ(emulator->menu().pending().tv, TvStandard::Pal);
  keys.taps(kIntoMachine);
  keys.taps(kToModel);
  keys.taps({kRight, kRight});
  keys.taps(kReset);
  openMenu();
  EXPECT_EQ(machine().ramKilobytes(), 16);
  EXPECT_EQ(machine().tvStandard, TvStandard::Ntsc);
  EXPECT_EQ(fs::path(machine().romPath), dir / "TS1500.ROM");
  EXPECT_EQ(machine().cpu.memory.bytes[0x0100], 0x76) << "the TS1500's ROM read";
}

TEST_F(MenuMachineTest, AModelWhoseRomIsMissingIsPassedOverWithAReason) {
  start();
  // ZX81, TS1000, then TS1500 has no ROM here: round to ZX81 again.
  keys.taps(kIntoMachine);
  keys.taps(kToModel);
  keys.taps({kRight, kRight});
  openMenu();
  EXPECT_EQ(emulator->menu().pending().ramKilobytes, 16);
  EXPECT_EQ(emulator->menu().pending().tv, TvStandard::Pal);
  EXPECT_EQ(message, "NO TS1500.ROM FOUND: PASSED OVER");
  EXPECT_EQ(machine().tvStandard, TvStandard::Pal);
}

TEST_F(MenuMachineTest, SaveAsDefaultsWritesTheBoardsPrinterAndModelAndTheNextStartHasThem) {
  writeRom(dir / "TS1500.ROM", 0x76);
  options.settingsDirectory = dir.string();
  std::ofstream(dir / "zx81.conf") << "# mine\nmachine = zx81\nsound = zonx\n";
  start();
  keys.taps(kIntoMachine);
  keys.taps(kToSoundBoards);
  keys.taps({sc::Enter, kRight, kDown, kRight, kDown, kRight, sc::Escape});  // ZonX off, Quicksilva and sync on
  keys.taps(kToPrinter);
  keys.taps({kRight});
  keys.taps(kToModel);
  keys.taps({kRight, kRight});  // TS1000, TS1500
  keys.taps(kSave);
  openMenu();
  const std::string text = settingsText();
  EXPECT_EQ(text.rfind("# mine\nmachine = ts1500\nsound = quicksilva,sync\n", 0), 0u) << text;
  EXPECT_NE(text.find("\nprinter = on\n"), std::string::npos) << text;
  const CommandLine parsed = nextStart();
  EXPECT_EQ(parsed.emulator.devices.sound, (SoundBoards{false, true, true, false}));
  EXPECT_TRUE(parsed.emulator.devices.zxPrinter);
  EXPECT_TRUE(parsed.emulator.printer.paper);
  EXPECT_EQ(parsed.emulator.ramKilobytes, 16);
  EXPECT_EQ(parsed.emulator.tv, TvStandard::Ntsc);
  EXPECT_EQ(fs::path(parsed.emulator.romPath), dir / "TS1500.ROM");
  EXPECT_EQ(machine().tvStandard, TvStandard::Pal) << "saving applies nothing";

  // No model at all (48K): the machine line goes, the file's others stay.
  keys.steps.clear();
  keys.taps(kIntoMachine);
  keys.taps({kRight, kRight});  // RAM 16 -> 32 -> 48
  keys.taps(kToPrinter);
  keys.taps({kRight});
  keys.taps(kSave);
  openMenu();
  EXPECT_EQ(settingsText().find("machine ="), std::string::npos) << settingsText();
  const CommandLine again = nextStart();
  EXPECT_EQ(again.emulator.ramKilobytes, 48);
  EXPECT_FALSE(again.emulator.devices.zxPrinter);
}

}  // namespace
}  // namespace zx81::testing
