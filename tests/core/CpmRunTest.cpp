// cpm-run, the CP/M conformance runner on the flat configuration, and the exerciser it
// runs: the exerciser's CRCs from this core must equal those of the reference Z80 running
// the same program.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "support/ProcessTempDir.h"
#include "CpmOracle.h"

namespace zx81 {
namespace {

const std::string kRunner = std::string(ZX81_BUILD_DIR) + "/cpm-run";
std::string fixture(const std::string& name) {
  return std::string(ZX81_CORE_FIXTURE_DIR) + "/" + name + ".com";
}

std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct RunResult {
  int exitCode = -1;
  std::string out;
  std::string err;
};

// Runs cpm-run with the given arguments (already shell-quoted where needed).
RunResult runCpm(const std::string& args) {
  static int serial = 0;
  const std::string base = zx81::test::processTempDir() + "/cpmrun" + std::to_string(++serial);
  const std::string cmd = kRunner + " " + args + " >" + base + ".out 2>" + base + ".err";
  const int status = std::system(cmd.c_str());
  RunResult r;
  r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  r.out = slurp(base + ".out");
  r.err = slurp(base + ".err");
  std::remove((base + ".out").c_str());
  std::remove((base + ".err").c_str());
  return r;
}

// "T-states: N  host seconds: S  emulated MHz: M" on stderr; returns N, or -1.
long long reportedTStates(const std::string& err) {
  std::smatch m;
  static const std::regex re(R"(T-states: (\d+)  host seconds: [0-9.]+  emulated MHz: [0-9.]+)");
  if (!std::regex_search(err, m, re)) return -1;
  return std::stoll(m[1]);
}

TEST(CpmRun, PrintsThroughBothBdosFunctionsAndEndsAtZero) {
  const RunResult r = runCpm(fixture("hello"));
  EXPECT_EQ(r.exitCode, 0) << r.err;
  // " top F000" confirms the top-of-memory word; the RET into 0x0000 ended the run.
  EXPECT_EQ(r.out, "hello, world! top F000\n");
  EXPECT_GT(reportedTStates(r.err), 0) << r.err;
}

TEST(CpmRun, IllegalInstructionStopsWithItsAddressAndExitCode1) {
  const RunResult r = runCpm(fixture("illegal"));
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.err.find("illegal instruction at 0x0102"), std::string::npos) << r.err;
  EXPECT_EQ(r.out, "") << "the program ran past the illegal instruction";
  // Two NOPs ran; the illegal instruction itself charges nothing.
  EXPECT_EQ(reportedTStates(r.err), 8);
}

TEST(CpmRun, MaxTStatesEndsAnEndlessLoop) {
  const RunResult r = runCpm(fixture("spin") + " --max-tstates 1000000");
  EXPECT_EQ(r.exitCode, 0);
  const long long t = reportedTStates(r.err);
  // The run stops at the first instruction that reaches the limit (JR costs 12).
  EXPECT_GE(t, 1000000);
  EXPECT_LT(t, 1000000 + 12);
}

TEST(CpmRun, MaxTStatesBeyondThirtyTwoBitsIsCountedInFull) {
  // More than 2^31 T-states: the runner must not wrap its count.
  const RunResult r = runCpm(fixture("spin") + " --max-tstates 2200000000");
  EXPECT_EQ(r.exitCode, 0);
  const long long t = reportedTStates(r.err);
  EXPECT_GE(t, 2200000000LL);
  EXPECT_LT(t, 2200000000LL + 12);
}

TEST(CpmRun, WarmBootEndsTheRun) {
  const RunResult r = runCpm(fixture("warmboot"));
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, "x");
}

TEST(CpmRun, BadArgumentsAndUnreadableFilesExitWith2) {
  struct Case {
    std::string args;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"", "usage: cpm-run FILE.COM"},
      {zx81::test::processTempDir() + "/no-such-program.com", "cannot open"},
      {fixture("spin") + " --max-tstates", "--max-tstates needs"},
      {fixture("spin") + " --max-tstates 12x", "--max-tstates needs"},
      {fixture("spin") + " --max-tstates -5", "--max-tstates needs"},
      {fixture("spin") + " --fast", "unknown option --fast"},
      {fixture("spin") + " " + fixture("hello"), "more than one program"},
      {fixture("spin") + " --cpu", "--cpu needs strict or full"},
      {fixture("spin") + " --cpu nmos", "--cpu needs strict or full"},
  };
  for (const Case& c : cases) {
    const RunResult r = runCpm(c.args);
    EXPECT_EQ(r.exitCode, 2) << c.args;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << c.args << ": " << r.err;
    EXPECT_EQ(r.out, "") << c.args;
  }
}

TEST(CpmRun, ProgramTooLargeForTheTransientAreaExitsWith2) {
  const std::string path = zx81::test::processTempDir() + "/too-large.com";
  {
    std::ofstream out(path, std::ios::binary);
    const std::string body(0xF000 - 0x0100 + 1, '\0');
    out << body;
  }
  const RunResult r = runCpm(path);
  std::remove(path.c_str());
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_NE(r.err.find("does not fit"), std::string::npos) << r.err;
}

std::vector<uint8_t> readProgram(const std::string& path) {
  const std::string s = slurp(path);
  return {s.begin(), s.end()};
}

TEST(CpmExerciser, CrcsMatchTheReferenceZ80) {
  const std::string path = fixture("exerciser");
  const std::vector<uint8_t> program = readProgram(path);
  ASSERT_FALSE(program.empty()) << path;

  oracle::CpmReference reference;
  ASSERT_TRUE(reference.load(program));
  reference.run();
  const std::string expected = reference.output();

  const RunResult ours = runCpm(path);
  ASSERT_EQ(ours.exitCode, 0) << ours.err;

  // Same text, group by group; each line "name: XXXXXXXX".
  std::istringstream want(expected);
  std::istringstream got(ours.out);
  std::string wantLine;
  std::string gotLine;
  static const std::regex lineRe(R"(([^:]+): ([0-9A-F]{8}))");
  int groups = 0;
  while (std::getline(want, wantLine)) {
    ASSERT_TRUE(std::regex_match(wantLine, lineRe)) << "reference printed: " << wantLine;
    ASSERT_TRUE(std::getline(got, gotLine)) << "missing group: " << wantLine;
    EXPECT_EQ(gotLine, wantLine);
    ++groups;
  }
  EXPECT_FALSE(std::getline(got, gotLine)) << "extra output: " << gotLine;
  EXPECT_EQ(groups, 11);
  // Both ran the same instructions: the T-state totals agree too.
  EXPECT_EQ(reportedTStates(ours.err), static_cast<long long>(reference.tStates()));
}

// The full mode runs both exercisers, the second with F compared whole in every group and
// the undocumented groups; each CRC must equal the reference's.
struct FullModeRun {
  const char* fixture;
  int groups;
};

class CpmExerciserFullMode : public ::testing::TestWithParam<FullModeRun> {};

TEST_P(CpmExerciserFullMode, CrcsMatchTheReferenceZ80) {
  const std::string path = fixture(GetParam().fixture);
  const std::vector<uint8_t> program = readProgram(path);
  ASSERT_FALSE(program.empty()) << path;
  oracle::CpmReference reference;
  ASSERT_TRUE(reference.load(program));
  reference.run();

  const RunResult ours = runCpm(path + " --cpu full");
  ASSERT_EQ(ours.exitCode, 0) << ours.err;
  EXPECT_EQ(ours.out, reference.output());
  int lines = 0;
  for (char ch : reference.output()) lines += ch == '\n';
  EXPECT_EQ(lines, GetParam().groups);
  EXPECT_EQ(reportedTStates(ours.err), static_cast<long long>(reference.tStates()));
}

INSTANTIATE_TEST_SUITE_P(Fixtures, CpmExerciserFullMode,
                         ::testing::Values(FullModeRun{"exerciser", 11}, FullModeRun{"exerciser-full", 18}),
                         [](const auto& info) {
                           std::string name = info.param.fixture;
                           for (char& ch : name) ch = ch == '-' ? '_' : ch;
                           return name;
                         });

// The strict mode stops at the first undocumented group.
TEST(CpmExerciserFullMode, StrictModeStopsAtTheFirstUndocumentedOpcode) {
  const RunResult r = runCpm(fixture("exerciser-full"));
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.err.find("illegal instruction"), std::string::npos) << r.err;
  EXPECT_NE(r.out.find("stack/exchange: "), std::string::npos);
  EXPECT_EQ(r.out.find("ignored prefixes: "), std::string::npos);
}

}  // namespace
}  // namespace zx81
