// LOAD and SAVE with a tape, through the ZX81 ROM: at once and in real time, from tapes the
// recorders wrote, a program's own loader, and tapes that hold nothing loadable.

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "TapeTestSupport.h"
#include "machine/tape/Zx81TapeEncoding.h"
#include "machine/tape/formats/TapeFiles.h"
#include "host/ScanCodes.h"
#include "support/MachineRunner.h"

namespace zx81 {
namespace {

using test::MachineRunner;
using test::readBytes;
using test::sampleProgram;

// Keeps what SAVE sends to the tape.
struct CapturingRecorder : TapeRecorder {
  struct Recording {
    std::vector<uint8_t> name, bytes;
  };
  std::vector<Recording> recordings;
  bool record(const std::vector<uint8_t>& name, const uint8_t* bytes, std::size_t count,
              std::string&) override {
    recordings.push_back({name, std::vector<uint8_t>(bytes, bytes + count)});
    return true;
  }
};

class TapeLoading : public ::testing::Test {
 protected:
  TapeLoading() : runner(std::make_unique<MachineRunner>()), m(runner->machine) {
    m.programDirectory = test::processTempDir();
  }

  void boot() {
    ASSERT_EQ(m.romBytesRead, 8192u);
    ASSERT_TRUE(runner->runUntil([&] { return runner->screenText()[23] == "k"; }, 200))
        << runner->screen();
  }
  void insert(Tape tape) { m.tapeDeck.insert(std::make_shared<Tape>(std::move(tape)), "test.tape"); }
  void insertFile(const std::string& path) {
    Tape tape;
    std::string error;
    ASSERT_TRUE(readTapeFile(path, tape, error)) << error;
    insert(std::move(tape));
  }
  uint16_t word(uint16_t address) const {
    return static_cast<uint16_t>(m.cpu.memory.bytes[address] | (m.cpu.memory.bytes[address + 1] << 8));
  }
  bool holds(const std::vector<uint8_t>& bytes) const {
    return std::memcmp(m.cpu.memory.bytes + 0x4009, bytes.data(), bytes.size()) == 0;
  }
  bool screenShows(const std::string& text) const {
    return runner->screen().find(text) != std::string::npos;
  }
  void waitFor(const std::string& text, uint64_t maxFrames = 400) {
    EXPECT_TRUE(runner->runUntil([&] { return screenShows(text); }, maxFrames))
        << "waiting for \"" << text << "\" on\n" << runner->screen();
  }
  // Types the command, presses NEWLINE and runs until PC reaches one of the addresses
  // (looked at after every instruction), at most maxLines scan lines; the machine is then
  // stopped right there, which the instruction-level checks need: the ROM goes on changing
  // system variables as soon as LOAD has finished.
  bool enterAndRunUntilPc(const std::string& command, std::initializer_list<uint16_t> pcs,
                          uint64_t maxLines) {
    runner->type(command);
    runner->press(scan::Enter);
    for (uint64_t line = 0; line < maxLines; ++line) {
      if (line == test::kKeyHoldLines) runner->release(scan::Enter);
      while (m.cpu.tStateCounter < kScanLineTStates) {
        m.cpu.runInstruction();
        for (uint16_t pc : pcs) {
          if (m.cpu.regs.PC == pc) {
            runner->release(scan::Enter);
            return true;
          }
        }
      }
      m.finishScanLine();
      if (m.state.scanLineCounter % 256 == 0) m.rebuildKeyboardRows();
    }
    runner->release(scan::Enter);
    return false;
  }
  // The trap's return into the ROM after a LOAD at once, and the ROM's own LOAD finishing.
  static constexpr uint16_t kAfterTrap = 0x03A6;
  static constexpr uint16_t kRomLoadDone = 0x0206;
  static constexpr uint64_t kLinesPerSecond = (kTStatesPerSecond / kScanLineTStates);

  std::string problems() const {
    std::string all;
    for (const std::string& p : runner->hooks.fileProblems) all += p + "\n";
    return all;
  }
  // Writes the sample program to a tape file of the given format the way --save-tape does.
  std::string recordedSample(const std::string& file, const std::string& format) {
    const std::string path = test::processTempDir() + file + "." + format;
    std::filesystem::remove(path);
    std::string error;
    auto recorder = openTapeRecorder(path, error);
    const std::vector<uint8_t> bytes = readBytes(sampleProgram(file));
    EXPECT_TRUE(recorder && recorder->record(zx81NameOf(file), bytes.data(), bytes.size(), error)) << error;
    return path;
  }

  std::unique_ptr<MachineRunner> runner;
  Zx81Machine& m;
};

struct LoadCase {
  const char* program;
  const char* format;
  bool realTime;
};

void PrintTo(const LoadCase& c, std::ostream* out) {
  *out << c.program << " " << c.format << (c.realTime ? " real time" : " instant");
}

class TapeRoundTrip : public TapeLoading, public ::testing::WithParamInterface<LoadCase> {};

// A program file written to a tape and loaded back, at once or through the ROM's own LOAD,
// gives the bytes the ROM takes of the file: those below its E_LINE.
TEST_P(TapeRoundTrip, LoadsTheSampleByteForByte) {
  const LoadCase& c = GetParam();
  ZX81_REQUIRE_SAMPLE(c.program);
  const std::vector<uint8_t> expected = test::belowELine(readBytes(sampleProgram(c.program)));
  insertFile(recordedSample(c.program, c.format));
  m.realTimeTape = c.realTime;
  boot();
  // About 26 ms a byte in real time.
  const uint64_t seconds = 10 + (c.realTime ? expected.size() * 30 / 1000 : 0);
  ASSERT_TRUE(enterAndRunUntilPc("J\"\"", {c.realTime ? kRomLoadDone : kAfterTrap}, seconds * kLinesPerSecond));
  EXPECT_TRUE(holds(expected));
  EXPECT_EQ(problems(), "");
}

INSTANTIATE_TEST_SUITE_P(
    Samples, TapeRoundTrip,
    ::testing::Values(LoadCase{"frogging.p", "tzx", false}, LoadCase{"frogging.p", "wav", false},
                      LoadCase{"dignut.p", "tzx", false}, LoadCase{"dignut.p", "wav", false},
                      LoadCase{"frogging.p", "tzx", true}, LoadCase{"frogging.p", "wav", true},
                      LoadCase{"dignut.p", "tzx", true}, LoadCase{"dignut.p", "wav", true}),
    [](const auto& info) {
      std::string name = std::string(info.param.program).substr(0, std::string(info.param.program).find('.'));
      return name + "_" + info.param.format + (info.param.realTime ? "_RealTime" : "_Instant");
    });

TEST_F(TapeLoading, RealTimeLoadTakesAsLongAsTheSignalLasts) {
  ZX81_REQUIRE_SAMPLE("frogging.p");
  const std::vector<uint8_t> expected = test::belowELine(readBytes(sampleProgram("frogging.p")));
  insertFile(recordedSample("frogging.p", "wav"));
  m.realTimeTape = true;
  boot();
  ASSERT_TRUE(enterAndRunUntilPc("J\"\"", {0x0345}, 5 * kLinesPerSecond));  // past the trap
  const uint64_t start = m.emulatedTStates();
  ASSERT_TRUE(enterAndRunUntilPc("", {kRomLoadDone}, 60 * kLinesPerSecond));
  EXPECT_TRUE(holds(expected));
  const double took = double(m.emulatedTStates() - start);
  // From the motor's start to the end of the last burst of the recording.
  Zx81Recording recording;
  ASSERT_TRUE(decodeZx81Recording(*m.tapeDeck.tape(), 0, recording));
  const double signal = double(TapeDeck::kLeadIn + m.tapeDeck.tape()->timeAt(recording.endLevel));
  EXPECT_NEAR(took / signal, 1.0, 0.02) << took / kTapeTStatesPerSecond << " s for a signal of "
                                       << signal / kTapeTStatesPerSecond << " s";
  waitFor("0/0");
}

TEST_F(TapeLoading, ATapeOfSeveralProgramsPlaysOnFromWhereTheLastLoadStopped) {
  ZX81_REQUIRE_SAMPLE("frogging.p");
  ZX81_REQUIRE_SAMPLE("dignut.p");
  const std::vector<uint8_t> frog = readBytes(sampleProgram("frogging.p"));
  const std::vector<uint8_t> dig = readBytes(sampleProgram("dignut.p"));
  Tape tape;
  appendZx81Recording(tape, zx81NameOf("FROG"), frog.data(), frog.size());
  appendZx81Recording(tape, zx81NameOf("DIG"), dig.data(), dig.size());
  appendZx81Recording(tape, zx81NameOf("FROG2"), frog.data(), frog.size());
  insert(tape);
  boot();
  ASSERT_TRUE(enterAndRunUntilPc("J\"\"", {kAfterTrap}, 5 * kLinesPerSecond));
  EXPECT_TRUE(holds(test::belowELine(frog)));
  waitFor("0/0");
  runner->runFrames(300);  // the deck stops before DIG: nothing listens to it
  EXPECT_FALSE(m.tapeDeck.playing());
  ASSERT_TRUE(enterAndRunUntilPc("J\"FROG2\"", {kAfterTrap}, 5 * kLinesPerSecond));  // passes over DIG
  EXPECT_TRUE(holds(test::belowELine(frog)));
  waitFor("0/0");
  EXPECT_TRUE(m.tapeDeck.atEnd() || !m.tapeDeck.playing());
  runner->type("J\"\"\n");
  waitFor("D/0");
  EXPECT_NE(problems().find("holds no ZX81 program after"), std::string::npos) << problems();
}

TEST_F(TapeLoading, RealTimeLoadsPlayOnFromWhereTheLastStopped) {
  ZX81_REQUIRE_SAMPLE("frogging.p");
  const std::vector<uint8_t> one = readBytes(sampleProgram("frogging.p"));
  std::vector<uint8_t> two = one;
  two[0x407D - 0x4009 + 6] ^= 1;  // a byte of the program lines, so the two can be told apart
  Tape tape;
  appendZx81Recording(tape, zx81NameOf("ONE"), one.data(), one.size());
  appendZx81Recording(tape, zx81NameOf("TWO"), two.data(), two.size());
  insert(tape);
  m.realTimeTape = true;
  boot();
  ASSERT_TRUE(enterAndRunUntilPc("J\"\"", {kRomLoadDone}, 40 * kLinesPerSecond));
  EXPECT_TRUE(holds(test::belowELine(one)));
  waitFor("0/0");
  runner->runFrames(50);  // the ROM lists the program it loaded before it takes keys again
  ASSERT_TRUE(enterAndRunUntilPc("J\"\"", {kRomLoadDone}, 40 * kLinesPerSecond)) << runner->screen();
  EXPECT_TRUE(holds(test::belowELine(two))) << runner->screen();
}

TEST_F(TapeLoading, AProgramsOwnLoaderReadsTheRestInRealTime) {
  // Build the loader on the machine: its code in the REM of line 1, then SAVE from a
  // program line, so that it runs on when it is loaded.
  const std::vector<uint8_t> code = readBytes(ZX81_FAST_LOADER);
  ASSERT_FALSE(code.empty());
  CapturingRecorder saved;
  m.tapeRecorder = &saved;
  boot();
  runner->type("1E" + std::string(code.size(), '.') + "\n");
  std::memcpy(m.cpu.memory.bytes + 16514, code.data(), code.size());
  runner->type("10S\"L\"\n");
  runner->type("20^F\n");          // FAST, for the loader's timing
  runner->type("30T^\nL16514\n");  // RAND USR 16514
  runner->type("R\n");
  ASSERT_TRUE(runner->runUntil([&] { return !saved.recordings.empty(); }, 400));
  const CapturingRecorder::Recording loader = saved.recordings.front();

  // The tape: the loader as SAVE made it, then 64 bytes in the loader's own encoding.
  std::vector<uint8_t> data(64);
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 37 + 5);
  Tape tape;
  appendZx81Recording(tape, loader.name, loader.bytes.data(), loader.bytes.size());
  tape.append(false, 300 * kTapeTStatesPerMs);
  const uint64_t dataStart = tape.length();
  for (uint8_t byte : data) {
    for (int bit = 7; bit >= 0; --bit) {
      tape.append(true, (byte >> bit) & 1 ? 800 : 300);
      tape.append(false, 300);
    }
  }
  const uint64_t dataLength = tape.length() - dataStart;
  tape.append(false, kTapeTStatesPerSecond);

  runner->reset();
  m.tapeRecorder = nullptr;
  Zx81Machine& fresh = m;
  insert(tape);
  boot();
  ASSERT_TRUE(enterAndRunUntilPc("J\"\"", {kAfterTrap}, 5 * kLinesPerSecond));
  const uint64_t loaded = fresh.emulatedTStates();
  ASSERT_TRUE(runner->runUntil(
      [&] { return std::memcmp(fresh.cpu.memory.bytes + 0x7000, data.data(), data.size()) == 0; }, 400))
      << runner->screen();
  EXPECT_GE(fresh.emulatedTStates() - loaded, dataLength) << "read as the tape plays";
  EXPECT_TRUE(runner->runUntil([&] { return runner->screen().find("0/30") != std::string::npos; }, 200))
      << runner->screen();
}

TEST_F(TapeLoading, SaveAlsoRecordsEveryProgramOnTheTape) {
  CapturingRecorder tape;
  m.tapeRecorder = &tape;
  boot();
  runner->type("10P\"HI\"\n");
  runner->type("S\"ONE\"\n");
  waitFor("0/0");
  runner->type("S\"TWO\"\n");
  runner->runFrames(60);
  ASSERT_EQ(tape.recordings.size(), 2u);
  EXPECT_EQ(tape.recordings[0].name, zx81NameOf("ONE"));
  EXPECT_EQ(tape.recordings[1].name, zx81NameOf("TWO"));
  // The ROM's SAVE sends the bytes below E_LINE; the program file has one more.
  const std::vector<uint8_t> file = readBytes(test::processTempDir() + "TWO.P");
  ASSERT_EQ(tape.recordings[1].bytes.size() + 1, file.size());
  EXPECT_TRUE(std::equal(tape.recordings[1].bytes.begin(), tape.recordings[1].bytes.end(), file.begin()));
}

TEST_F(TapeLoading, ABurstOutsideTheEncodingIsReportedAndTheRomReadsItItself) {
  ZX81_REQUIRE_SAMPLE("frogging.p");
  const std::vector<uint8_t> frog = test::belowELine(readBytes(sampleProgram("frogging.p")));
  Tape tape;
  appendZx81Recording(tape, zx81NameOf("FROG"), frog.data(), 100);
  // Byte 100 is a single burst of 30 pulses: the ROM's counting loop passes over it, so the
  // program comes one byte short of E_LINE.
  for (int p = 0; p < 30; ++p) {
    tape.append(true, kZx81PulseSignal);
    tape.append(false, p < 29 ? kZx81PulseSilence : kZx81BitSilence);
  }
  appendZx81Recording(tape, {}, frog.data() + 101, frog.size() - 101, false);
  tape.append(false, kTapeTStatesPerSecond);
  insert(tape);
  boot();
  runner->type("J\"\"\n");
  runner->runFrames(60);
  EXPECT_NE(problems().find("at program byte 100"), std::string::npos) << problems();
  EXPECT_TRUE(m.tapeDeck.playing()) << "read in real time";
  // The ROM's own failure: its LOAD times out in the middle of the program and starts
  // the machine afresh, with no program.
  ASSERT_TRUE(runner->runUntil([&] { return !m.tapeDeck.playing(); }, 1500));
  runner->runFrames(200);
  EXPECT_EQ(word(0x400C), 0x407D) << "D_FILE right after the system variables: no program";
}

struct BadTape {
  const char* what;
  Tape (*make)();
  bool realTime;
  const char* message;
};

Tape silence() {
  Tape tape;
  tape.append(false, 3 * kTapeTStatesPerSecond);
  return tape;
}
Tape noise() {
  Tape tape;
  uint32_t x = 1;
  for (int i = 0; i < 40000; ++i) {
    x = x * 1103515245 + 12345;
    tape.append(i % 2 == 1, 70 + (x >> 16) % 300);
  }
  return tape;
}
Tape truncated() {
  const std::vector<uint8_t> frog = readBytes(sampleProgram("frogging.p"));
  Tape tape;
  appendZx81Recording(tape, zx81NameOf("FROG"), frog.data(), 200);
  return tape;
}

class BadTapeLoad : public TapeLoading, public ::testing::WithParamInterface<BadTape> {};

TEST_P(BadTapeLoad, SaysWhyAndReportsD) {
  const BadTape& c = GetParam();
  if (c.make == truncated) ZX81_REQUIRE_SAMPLE("frogging.p");
  insert(c.make());
  m.realTimeTape = c.realTime;
  boot();
  runner->type("J\"\"\n");
  waitFor("D/0", 1000);
  EXPECT_NE(problems().find(c.message), std::string::npos) << problems();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BadTapeLoad,
    ::testing::Values(BadTape{"Silence", silence, false, "it is silent"},
                      BadTape{"Noise", noise, false, "not decode"},
                      BadTape{"Truncated", truncated, false, "breaks off after"},
                      BadTape{"SilenceInRealTime", silence, true, "ended before a program"},
                      BadTape{"NoiseInRealTime", noise, true, "ended before a program"}),
    [](const auto& info) { return std::string(info.param.what); });

TEST_F(TapeLoading, ARealTimeLoadFromATapeThatHasPlayedToItsEndReportsD) {
  insert(silence());
  m.tapeDeck.seek(m.tapeDeck.tape()->size());
  m.realTimeTape = true;
  boot();
  runner->type("J\"\"\n");
  waitFor("D/0");
  EXPECT_NE(problems().find("has played to its end"), std::string::npos) << problems();
}

TEST_F(TapeLoading, ATapeThatCouldNotBeReadMakesLoadReportD) {
  m.tapeProblem = "broken.tzx: damaged TZX file";
  boot();
  runner->type("J\"\"\n");
  waitFor("D/0");
  EXPECT_NE(problems().find("broken.tzx: damaged TZX file"), std::string::npos) << problems();
}

// With 1K fitted, LOAD at once from a tape stores what the kilobyte holds, as a program
// file's LOAD does, says what was left out, and every copy of the kilobyte shows it.
TEST_F(TapeLoading, AnInstantLoadIntoOneKilobyteFillsOnlyTheRamAndItsCopies) {
  ZX81_REQUIRE_SAMPLE("dignut.p");
  m.setRamSize(1);
  runner->reset();
  boot();
  insertFile(sampleProgram("dignut.p"));  // 3,836 bytes: far more than 1K
  ASSERT_TRUE(enterAndRunUntilPc("J\"\"", {kAfterTrap}, 10 * kLinesPerSecond)) << problems();
  EXPECT_NE(problems().find("only the first 1015 fit"), std::string::npos) << problems();
  const std::vector<uint8_t> bytes = readBytes(sampleProgram("dignut.p"));
  EXPECT_TRUE(std::equal(bytes.begin(), bytes.begin() + 1015, m.cpu.memory.bytes + 0x4009));
  for (uint32_t copy = 0x4400; copy < 0x10000; copy += 0x400) {
    if (copy >= 0x8000 && copy < 0xC000) continue;  // the ROM's echo
    EXPECT_EQ(std::memcmp(m.cpu.memory.bytes + copy, m.cpu.memory.bytes + 0x4000, 0x400), 0)
        << std::hex << copy;
  }
}

// A recording whose system variables cannot describe it is loaded as it is, with the same
// warning a program file gets; the sample's own recording gets none.
TEST_F(TapeLoading, AnInstantLoadWarnsOfSystemVariablesThatCannotHoldTogether) {
  ZX81_REQUIRE_SAMPLE("frogging.p");
  const std::vector<uint8_t> sample = readBytes(sampleProgram("frogging.p"));
  std::vector<uint8_t> bent = sample;
  bent[0x400C - 0x4009] = 0x00;  // D_FILE := 0x4000, below the program area
  bent[0x400D - 0x4009] = 0x40;
  for (const bool damaged : {false, true}) {
    SCOPED_TRACE(damaged ? "bent D_FILE" : "the sample");
    runner->hooks.fileProblems.clear();
    runner->reset();
    boot();
    insert(zx81TapeOfProgram(zx81NameOf("FROG"), damaged ? bent : sample));
    ASSERT_TRUE(enterAndRunUntilPc("J\"\"", {kAfterTrap}, 10 * kLinesPerSecond)) << problems();
    if (damaged) {
      EXPECT_NE(problems().find("warning: the recording"), std::string::npos) << problems();
      EXPECT_NE(problems().find("D_FILE (0x4000) lies below the program area"), std::string::npos)
          << problems();
      EXPECT_EQ(word(0x400C), 0x4000) << "loaded as it is";
    } else {
      EXPECT_EQ(problems().find("warning"), std::string::npos) << problems();
      EXPECT_TRUE(holds(std::vector<uint8_t>(sample.begin(), sample.end() - 1)));
    }
  }
}

}  // namespace
}  // namespace zx81
