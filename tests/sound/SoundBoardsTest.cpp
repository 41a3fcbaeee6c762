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
  EXPECT_EQ(board.chip().clockHz(), 1600000u);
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
