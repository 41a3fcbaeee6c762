// The boards as the machine reaches them: which ports and addresses each decodes, the sync
// signal following the machine's own sync, and each one's saved state.

#include <gtest/gtest.h>

#include <memory>

#include "machine/devices/Devices.h"
#include "machine/devices/sound/AyBoard.h"
#include "machine/devices/sound/SoundBoards.h"
#include "machine/devices/sound/SyncSound.h"

namespace zx81 {
namespace {

struct PortCase {
  uint16_t port;
  bool selects;
  bool writesData;
};

TEST(ZonxBoard, DecodesItsSelectAndDataPortsAndNoneOfTheZx81s) {
  const PortCase cases[] = {
      {0x00CF, true, false}, {0x12CF, true, false}, {0x00DF, true, false},
      {0x000F, false, true}, {0xFF0F, false, true},
      {0x00FF, false, false}, {0x00FE, false, false}, {0x00FD, false, false},
      {0x00FB, false, false}, {0x00EF, false, false}, {0x00CE, false, false},
      {0x002F, false, false}, {0x000E, false, false},
  };
  for (const PortCase& c : cases) {
    ZonxBoard board;
    board.reset(0);
    // Select register 3 the known way, then try the port with the select and the data.
    board.writePort(0xCF, 3, 10);
    board.writePort(c.port, 5, 20);
    board.writePort(0x0F, 0x0A, 30);  // into whatever is selected now
    board.writePort(c.port, 0x06, 40);
    const Ay38912& chip = board.chip();
    if (c.selects) {
      // 5 was selected and took the data; the last write selected 6.
      EXPECT_EQ(chip.readRegister(5), 0x0A) << std::hex << c.port;
      EXPECT_EQ(chip.readRegister(3), 0x00) << std::hex << c.port;
      EXPECT_EQ(chip.selectedRegister(), 6) << std::hex << c.port;
    } else if (c.writesData) {
      EXPECT_EQ(chip.readRegister(3), 0x06) << std::hex << c.port;
    } else {
      EXPECT_EQ(chip.readRegister(3), 0x0A) << std::hex << c.port;
      EXPECT_EQ(chip.readRegister(5), 0x00) << std::hex << c.port;
    }
  }
}

TEST(QuicksilvaBoard, TakesTheSelectAt7fffAndTheDataAt7ffe) {
  QuicksilvaBoard board;
  board.reset(0);
  ASSERT_EQ(board.writeWindows().size(), 1u);
  EXPECT_EQ(board.writeWindows()[0].first, 0x7FFE);
  EXPECT_EQ(board.writeWindows()[0].last, 0x7FFF);
  board.writeMemory(0x7FFF, 8, 10);
  board.writeMemory(0x7FFE, 0x0C, 20);
  board.writeMemory(0x7FFF, 0, 30);
  board.writeMemory(0x7FFE, 0x99, 40);
  EXPECT_EQ(board.chip().readRegister(8), 0x0C);
  EXPECT_EQ(board.chip().readRegister(0), 0x99);
  // The ZX81's 3.25 MHz halved, not the 1.6 MHz or the 1.79 MHz of the maker's manual.
  EXPECT_EQ(board.chip().clockHz(), 1625000u);
}

// A read of 0x7FFE gives the selected register, as the processor sees it in memory: after
// each select and each data write, and after a reset.
TEST(QuicksilvaBoard, TheDataAddressReadsTheSelectedRegister) {
  QuicksilvaBoard board;
  uint8_t byte = 0x77;
  board.keepReadBackIn(&byte);
  EXPECT_EQ(byte, 0x00) << "register 0 after power-on";
  EXPECT_EQ(board.readBackAddress(), 0x7FFEu);
  struct Step {
    uint16_t address;
    uint8_t value;
    uint8_t reads;
  };
  const Step steps[] = {
      {0x7FFF, 1, 0x00},    {0x7FFE, 0xFF, 0x0F},  // coarse tune: four bits
      {0x7FFF, 7, 0x00},    {0x7FFE, 0x80, 0x80},  // the mixer, port B an output
      {0x7FFF, 15, 0x00},   {0x7FFE, 0x5A, 0x5A},  // port B's latch
      {0x7FFF, 7, 0x80},    {0x7FFE, 0x00, 0x00},
      {0x7FFF, 15, 0xFF},                          // port B an input: its pins
      {0x7FFF, 0x3E, 0xFF},                        // no register: nothing drives the bus
  };
  TState t = 100;
  for (const Step& s : steps) {
    board.writeMemory(s.address, s.value, t += 50);
    EXPECT_EQ(byte, s.reads) << std::hex << s.address << " <- " << int(s.value);
  }
  board.writeMemory(0x7FFF, 8, t += 50);
  board.writeMemory(0x7FFE, 9, t += 50);
  board.reset(t += 50);
  EXPECT_EQ(byte, 0x00);
}

// Bytes saved by the board when it ran at 1.6 MHz still load, at the same registers.
TEST(QuicksilvaBoard, AVersionOneStateStillLoads) {
  Ay38912 old(1600000, Ay38912::Package::Ay38910);
  old.writeRegister(8, 12);
  old.writeRegister(15, 0x21);
  old.selectRegister(8);
  std::vector<uint8_t> saved;
  old.saveState(saved);
  QuicksilvaBoard board;
  uint8_t byte = 0;
  board.keepReadBackIn(&byte);
  ASSERT_TRUE(board.loadState(saved.data(), saved.size(), 1));
  EXPECT_EQ(board.chip().readRegister(8), 12);
  EXPECT_EQ(board.chip().selectedRegister(), 8);
  EXPECT_EQ(byte, 12);
  std::vector<uint8_t> now;
  board.saveState(now);
  EXPECT_EQ(board.stateVersion(), 2u);
  QuicksilvaBoard again;
  EXPECT_TRUE(again.loadState(now.data(), now.size(), 2));
  EXPECT_FALSE(again.loadState(now.data(), now.size(), 3));
}

TEST(SoundBoards, TheListFitsWhatItNames) {
  Devices devices;
  fitSoundBoards(devices, SoundBoards{true, false, true, false});
  EXPECT_NE(devices.find<ZonxBoard>(), nullptr);
  EXPECT_EQ(devices.find<QuicksilvaBoard>(), nullptr);
  EXPECT_NE(devices.find<SyncSound>(), nullptr);
  EXPECT_TRUE(devices.anyPortWriter());
  EXPECT_TRUE(devices.anySyncWatcher());
  EXPECT_EQ(devices.lowestWatchedAddress(), 0x10000u);
  Devices none;
  fitSoundBoards(none, SoundBoards{false, false, false, false});
  EXPECT_TRUE(none.empty());
}

// Samples from t0 on, in T-states, with the board brought to each block point.
std::vector<int32_t> samplesUntil(Device& board, SoundSource& source, TState until) {
  board.catchUp(until);
  return source.soundOutput().pending();
}

TEST(ZonxBoard, ASavedStateGoesOnAsTheBoardItCameFrom) {
  ZonxBoard first;
  first.reset(0);
  const uint8_t values[14] = {37, 0, 90, 1, 200, 0, 5, 0x30, 12, 0x10, 9, 100, 0, 10};
  for (int r = 0; r < 14; ++r) {
    first.writePort(0xCF, static_cast<uint8_t>(r), 100 + 20 * r);
    first.writePort(0x0F, values[r], 110 + 20 * r);
  }
  first.catchUp(123457);
  std::vector<uint8_t> saved;
  first.saveState(saved);

  ZonxBoard loaded;
  loaded.reset(123457);  // a fresh machine, brought to the same time
  ASSERT_TRUE(loaded.loadState(saved.data(), saved.size(), first.stateVersion()));
  const std::size_t already = first.soundOutput().pending().size();
  first.soundOutput().discard(already);
  loaded.soundOutput().discard(loaded.soundOutput().pending().size());
  const auto a = samplesUntil(first, first, 3250000);
  const auto b = samplesUntil(loaded, loaded, 3250000);
  ASSERT_GT(a.size(), 40000u);
  ASSERT_EQ(a.size(), b.size());
  // The sample the state was saved in was begun before the load: the rest are the same.
  EXPECT_EQ(std::vector<int32_t>(a.begin() + 1, a.end()), std::vector<int32_t>(b.begin() + 1, b.end()));
  // The selected register came along too.
  first.writePort(0x0F, 1, 3250100);
  loaded.writePort(0x0F, 1, 3250100);
  EXPECT_EQ(loaded.chip().readRegister(13), first.chip().readRegister(13));
  EXPECT_EQ(loaded.chip().readRegister(13), 1);
  EXPECT_FALSE(loaded.loadState(saved.data(), saved.size(), 2));
}

TEST(SyncSound, FollowsTheSyncAndKeepsItsLevelInItsState) {
  SyncSound sync;
  sync.reset(0);
  sync.syncChanged(true, 1000);
  std::vector<uint8_t> saved;
  sync.saveState(saved);
  SyncSound loaded;
  loaded.reset(0);
  ASSERT_TRUE(loaded.loadState(saved.data(), saved.size(), 1));
  EXPECT_TRUE(loaded.on());
  // Over whole samples the level is the sync's: on from 1000 T-states, off after 100,000.
  sync.syncChanged(false, 100000);
  sync.catchUp(200000);
  const auto& s = sync.soundOutput().pending();
  const std::size_t onSample = 1000ull * 44100 / 3250000 + 1;
  const std::size_t offSample = 100000ull * 44100 / 3250000 + 1;
  EXPECT_EQ(s[onSample - 2], 0);
  EXPECT_EQ(s[onSample + 1], SyncSound::kOnLevel);
  EXPECT_EQ(s[offSample - 2], SyncSound::kOnLevel);
  EXPECT_EQ(s[offSample + 1], 0);
  const uint8_t bad[] = {2};
  EXPECT_FALSE(loaded.loadState(bad, 1, 1));
  EXPECT_TRUE(loaded.on());
}

}  // namespace
}  // namespace zx81
