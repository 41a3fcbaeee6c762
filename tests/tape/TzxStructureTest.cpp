#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "machine/tape/Zx81TapeEncoding.h"
#include "machine/tape/formats/TzxStructure.h"
#include "machine/tape/formats/TzxTape.h"

namespace zx81 {
namespace {

using Bytes = std::vector<uint8_t>;

void append(Bytes& to, const Bytes& more) { to.insert(to.end(), more.begin(), more.end()); }

// A generalised data block with one pilot symbol repeated and two data symbols.
Bytes generalisedData() {
  Bytes body = {0x10, 0x00,              // pause
                0x01, 0x00, 0x00, 0x00,  // one pilot stream entry
                0x01, 0x01,              // one pulse per symbol, one symbol
                0x10, 0x00, 0x00, 0x00,  // 16 data symbols
                0x02, 0x02,              // two pulses per symbol, two symbols
                0x00, 0x10, 0x00,        // pilot symbol 0: one pulse of 16
                0x00, 0x20, 0x00,        // pilot stream: symbol 0, 32 times
                0x00, 0x08, 0x00, 0x08, 0x00,  // data symbol 0
                0x00, 0x10, 0x00, 0x10, 0x00,  // data symbol 1
                0xA5, 0x5A};                   // 16 one-bit symbols
  Bytes block = {0x19, static_cast<uint8_t>(body.size()), 0, 0, 0};
  append(block, body);
  return block;
}

// One block of every kind whose length fields the check reads, each well formed.
std::vector<Bytes> everyKindOfBlock() {
  return {
      {0x10, 0xE8, 0x03, 0x02, 0x00, 0xAA, 0xBB},
      {0x11, 0x78, 0x08, 0x9B, 0x02, 0xDF, 0x02, 0xC2, 0x03, 0x85, 0x06, 0x7F, 0x1F, 0x08,
       0x00, 0x00, 0x02, 0x00, 0x00, 0x01, 0x02},
      {0x12, 0x78, 0x08, 0x10, 0x00},
      {0x13, 0x02, 0x9B, 0x02, 0xDF, 0x02},
      {0x14, 0xC2, 0x03, 0x85, 0x06, 0x08, 0x00, 0x00, 0x03, 0x00, 0x00, 0x01, 0x02, 0x03},
      {0x15, 0x4F, 0x00, 0x00, 0x00, 0x08, 0x02, 0x00, 0x00, 0xF0, 0x0F},
      {0x18, 0x0B, 0x00, 0x00, 0x00, 0x00, 0x00, 0x44, 0xAC, 0x00, 0x01, 0x01, 0x00, 0x00,
       0x00, 0x10},
      generalisedData(),
      {0x20, 0xE8, 0x03},
      {0x21, 0x03, 'a', 'b', 'c'},
      {0x22},
      {0x24, 0x02, 0x00},
      {0x25},
      {0x26, 0x02, 0x00, 0x01, 0x00, 0x02, 0x00},
      {0x27},
      {0x28, 0x08, 0x00, 0x02, 0x01, 0x00, 0x01, 'x', 0x02, 0x00, 0x00},
      {0x2A, 0x00, 0x00, 0x00, 0x00},
      {0x2B, 0x01, 0x00, 0x00, 0x00, 0x01},
      {0x30, 0x02, 'h', 'i'},
      {0x31, 0x05, 0x02, 'o', 'k'},
      {0x32, 0x07, 0x00, 0x02, 0x00, 0x02, 'a', 'b', 0x01, 0x00},
      {0x33, 0x01, 0x00, 0x1A, 0x01},
      {0x35, 'C', 'U', 'S', 'T', 'O', 'M', ' ', 'I', 'N', 'F', 'O', ' ', ' ', ' ', ' ', ' ',
       0x02, 0x00, 0x00, 0x00, 0x01, 0x02},
      {0x5A, 'X', 'T', 'a', 'p', 'e', '!', 0x1A, 0x01, 0x14},
      {0x77, 0x03, 0x00, 0x00, 0x00, 0x01, 0x02, 0x03},  // an extension: 32-bit length
  };
}

TEST(TzxStructure, OnlyWholeBlocksPassAndEveryCutIsCaught) {
  Bytes file = tzxHeader();
  std::vector<std::size_t> boundaries = {file.size()};
  for (const Bytes& block : everyKindOfBlock()) {
    append(file, block);
    boundaries.push_back(file.size());
  }
  std::string error;
  ASSERT_TRUE(checkTzxStructure(file.data(), file.size(), error)) << error;
  // A cut anywhere inside a block leaves a block that claims bytes the file lacks.
  std::size_t next = 0;
  for (std::size_t size = boundaries.front(); size <= file.size(); ++size) {
    const bool whole = size == boundaries[next];
    if (whole) ++next;
    error.clear();
    EXPECT_EQ(checkTzxStructure(file.data(), size, error), whole) << "cut at " << size;
    if (!whole) {
      EXPECT_NE(error.find("runs past the end"), std::string::npos) << error;
    }
  }
}

TEST(TzxStructure, TheEmulatorsOwnRecordingsPass) {
  const Bytes bytes(500, 0x3C);
  Bytes file = tzxHeader();
  for (int i = 0; i < 3; ++i) append(file, tzxRecordingBlock(zx81NameOf("P"), bytes.data(), bytes.size(), 1000));
  std::string error;
  EXPECT_TRUE(checkTzxStructure(file.data(), file.size(), error)) << error;
}

// Length fields inside a block that promise more than the block holds.
struct Overrun {
  const char* what;
  Bytes (*block)();  // a well-formed block
  std::size_t at;    // offset in it, from its ID
  Bytes bytes;       // written there
};

void PrintTo(const Overrun& c, std::ostream* out) { *out << c.what; }

Bytes selectBlock() { return everyKindOfBlock()[15]; }
Bytes archiveInfoBlock() { return everyKindOfBlock()[20]; }

class TablesLongerThanTheBlock : public ::testing::TestWithParam<Overrun> {};

TEST_P(TablesLongerThanTheBlock, AreRefusedWithTheBlocksPlace) {
  const Overrun& c = GetParam();
  Bytes block = c.block();
  std::copy(c.bytes.begin(), c.bytes.end(), block.begin() + c.at);
  Bytes file = tzxHeader();
  append(file, {0x20, 0x10, 0x00});
  append(file, block);
  append(file, {0x20, 0x10, 0x00});  // bytes after the block, that the tables must not take
  std::string error;
  EXPECT_FALSE(checkTzxStructure(file.data(), file.size(), error));
  EXPECT_NE(error.find("block 2 (ID 0x"), std::string::npos) << error;
  EXPECT_NE(error.find("at offset 13 holds tables longer than the block"), std::string::npos)
      << error;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TablesLongerThanTheBlock,
    ::testing::Values(
        // 256 pilot symbols of no pulses: the table alone is longer than the block (the
        // shape a fuzzer found reading past libspectrum's buffer).
        Overrun{"GeneralisedPilotAlphabet", generalisedData, 11, {0x00, 0x00}},
        Overrun{"GeneralisedPilotStream", generalisedData, 7, {0x09}},
        Overrun{"GeneralisedDataPulses", generalisedData, 17, {0x03}},
        Overrun{"GeneralisedDataStream", generalisedData, 13, {0x11}},
        Overrun{"SelectEntryText", selectBlock, 6, {0x09}},
        Overrun{"SelectEntryCount", selectBlock, 3, {0x03}},
        Overrun{"ArchiveEntryText", archiveInfoBlock, 5, {0x03}},
        Overrun{"ArchiveEntryCount", archiveInfoBlock, 3, {0x03}}),
    [](const auto& info) { return std::string(info.param.what); });

TEST(TzxStructure, ADamagedImageNeverReachesTheReader) {
  Bytes file = tzxHeader();
  Bytes block = generalisedData();
  block[12] = 0x00;  // 256 pilot symbols
  append(file, block);
  Tape tape;
  std::string error;
  EXPECT_FALSE(readTzx(file.data(), file.size(), tape, error));
  EXPECT_NE(error.find("damaged TZX file: block 1 (ID 0x19) at offset 10"), std::string::npos)
      << error;
}

// Blocks whose fields lie within the file but describe what libspectrum cannot play safely,
// and blocks that steer the player about. Every one is read, or refused with a reason,
// without reading outside any buffer (the valgrind run of this suite checks libspectrum's
// side of that, where the sanitizers cannot see).
Bytes word(unsigned v) { return {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)}; }
Bytes dword(uint32_t v) {
  Bytes out = word(v & 0xFFFF);
  append(out, word(v >> 16));
  return out;
}
Bytes cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& part : parts) append(out, part);
  return out;
}
Bytes generalised(uint32_t pilotSymbols, uint8_t pilotPulses, uint8_t pilotAlphabet,
                  uint32_t dataSymbols, uint8_t dataPulses, uint8_t dataAlphabet,
                  const Bytes& tables) {
  const Bytes body = cat({word(10), dword(pilotSymbols), {pilotPulses, pilotAlphabet},
                          dword(dataSymbols), {dataPulses, dataAlphabet}, tables});
  return cat({{0x19}, dword(static_cast<uint32_t>(body.size())), body});
}
const Bytes kTone = cat({{0x12}, word(100), word(10)});

struct Hostile {
  const char* what;
  Bytes blocks;
  bool refused;  // by the check, before libspectrum sees it
};

void PrintTo(const Hostile& c, std::ostream* out) { *out << c.what; }

class HostileTzx : public ::testing::TestWithParam<Hostile> {};

TEST_P(HostileTzx, IsReadOrRefusedWithAReason) {
  const Hostile& c = GetParam();
  const Bytes file = cat({tzxHeader(), c.blocks});
  std::string error;
  EXPECT_EQ(checkTzxStructure(file.data(), file.size(), error), !c.refused) << error;
  Tape tape;
  error.clear();
  if (!readTzx(file.data(), file.size(), tape, error)) {
    EXPECT_FALSE(error.empty());
  } else {
    EXPECT_FALSE(c.refused);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HostileTzx,
    ::testing::Values(
        Hostile{"PulseSequenceWithoutPulses", {0x13, 0x00}, true},
        Hostile{"PulseSequenceOfEmptyPulses", cat({{0x13, 0x02}, word(0), word(0)}), false},
        Hostile{"PilotSymbolsWithoutPulses",
                generalised(2, 0, 1, 0, 0, 0, cat({{0x00}, {0x00}, word(5)})), true},
        Hostile{"PilotStreamNamesAnUndefinedSymbol",
                generalised(1, 1, 1, 0, 0, 0, cat({{0x00}, word(100), {0x05}, word(3)})), true},
        Hostile{"PilotStreamRepeatsNoTimes",
                generalised(1, 1, 1, 0, 0, 0, cat({{0x00}, word(100), {0x00}, word(0)})), true},
        Hostile{"DataSymbolsWithoutPulses", generalised(0, 0, 0, 16, 0, 2, {0, 0, 0xAA, 0xAA}),
                true},
        Hostile{"DataStreamNamesAnUndefinedSymbol",
                generalised(0, 0, 0, 8, 1, 3,
                            cat({{0x00}, word(10), {0x00}, word(20), {0x00}, word(30), {0xFF, 0xFF}})),
                true},
        Hostile{"DataStreamOfAThreeSymbolAlphabet",
                generalised(0, 0, 0, 8, 1, 3,
                            cat({{0x00}, word(10), {0x00}, word(20), {0x00}, word(30), {0x9A, 0x48}})),
                false},
        Hostile{"DataSymbolsOfEmptyPulses",
                generalised(0, 0, 0, 8, 2, 2, cat({{0x00}, word(0), word(0), {0x00}, word(0), word(0), {0xAA}})),
                false},
        Hostile{"UnknownPolarityFlags",
                generalised(0, 0, 0, 8, 1, 2, cat({{0x07}, word(10), {0x07}, word(20), {0xAA}})), false},
        // A pilot and no data, and data and no pilot: both allowed by the format.
        Hostile{"PilotWithoutData",
                generalised(1, 1, 1, 0, 0, 0, cat({{0x00}, word(100), {0x00}, word(3)})), false},
        Hostile{"PilotWithoutDataOfADataAlphabet",
                generalised(2, 2, 1, 0, 3, 2, cat({{0x00}, word(100), word(200), {0x00}, word(3), {0x00}, word(1)})),
                false},
        Hostile{"PilotOfTwoSymbolsWithoutData",
                generalised(2, 1, 2, 0, 0, 0,
                            cat({{0x00}, word(100), {0x01}, word(300), {0x00}, word(3), {0x01}, word(2)})),
                false},
        Hostile{"PilotAndNoDataThenATone",
                cat({generalised(1, 1, 1, 0, 0, 0, cat({{0x00}, word(100), {0x00}, word(3)})), kTone}), false},
        Hostile{"DataWithoutPilot",
                generalised(0, 0, 0, 8, 1, 2, cat({{0x00}, word(10), {0x00}, word(20), {0xAA}})), false},
        Hostile{"EmptyGeneralisedData", generalised(0, 0, 0, 0, 0, 0, {}), false},
        // One symbol needs no bits: 64 of them take no data bytes.
        Hostile{"OneSymbolAlphabetWithoutData", generalised(0, 0, 0, 64, 1, 1, cat({{0x00}, word(500)})),
                false},
        Hostile{"JumpToItself", cat({kTone, {0x23}, word(0)}), false},
        Hostile{"JumpPastTheEnd", cat({kTone, {0x23}, word(100)}), false},
        Hostile{"JumpBeforeTheStart", cat({kTone, {0x23}, word(0x10000 - 100)}), false},
        Hostile{"LoopEndWithoutStart", cat({kTone, {0x25}}), false},
        Hostile{"LoopStartWithoutEnd", cat({{0x24}, word(3), kTone}), false},
        Hostile{"LoopOfNoTimes", cat({{0x24}, word(0), kTone, {0x25}}), false},
        Hostile{"NestedLoops", cat({{0x24}, word(3), {0x24}, word(3), kTone, {0x25, 0x25}}), false},
        Hostile{"CallSequence", cat({{0x26}, word(1), word(100), kTone}), false},
        Hostile{"ReturnWithoutCall", cat({kTone, {0x27}}), false},
        Hostile{"PureDataOfNoBytes", cat({{0x14}, word(855), word(1710), {0x08}, word(0), {0, 0, 0}}),
                false},
        Hostile{"DirectRecordingOfNoBytes", cat({{0x15}, word(79), word(0), {0x08, 0, 0, 0}}), false},
        Hostile{"StandardBlockOfNoBytes", cat({{0x10}, word(100), word(0)}), false}),
    [](const auto& info) { return std::string(info.param.what); });

// A pilot with no data after it plays as the same symbols would as data: here a pilot of
// two symbols (one pulse of 1000, two of 2000 TZX T-states) repeated 3 and 2 times.
TEST(TzxPilotOnly, PlaysTheSamePulsesAsTheSameSymbolsAsData) {
  const Bytes table = cat({{0x00}, word(1000), word(0), {0x00}, word(2000), word(2000)});
  const Bytes pilotOnly = cat({tzxHeader(), generalised(2, 2, 2, 0, 0, 0, cat({table, {0x00}, word(3), {0x01}, word(2)}))});
  const Bytes dataOnly = cat({tzxHeader(), generalised(0, 0, 0, 5, 2, 2, cat({table, {0x18}}))});
  Tape fromPilot, fromData;
  std::string error;
  ASSERT_TRUE(readTzx(pilotOnly.data(), pilotOnly.size(), fromPilot, error)) << error;
  ASSERT_TRUE(readTzx(dataOnly.data(), dataOnly.size(), fromData, error)) << error;
  EXPECT_EQ(fromPilot.levels(), fromData.levels());
  // Silence, then 3 pulses of 1000 and 4 of 2000 (scaled to the ZX81's clock), then the pause.
  ASSERT_EQ(fromPilot.size(), 1u + 7u + 1u);
  EXPECT_NEAR(fromPilot.levels()[1], 1000 * 13 / 14, 1);
  EXPECT_NEAR(fromPilot.levels()[7], 2000 * 13 / 14, 1);
}

}  // namespace
}  // namespace zx81
