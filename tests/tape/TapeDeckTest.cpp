/*
 * Checks the tape as a list of alternating level lengths and the deck that plays it against
 * emulated time. Even indexes are silence and odd ones signal. The deck tests pass every time in
 * themselves, so the real clock plays no part; the times they expect are sums over the tape of
 * twoRecordings, moved on by the lead-in.
 */
#include <gtest/gtest.h>

#include <memory>

#include "machine/tape/TapeDeck.h"

namespace zx81 {
namespace {

constexpr uint64_t kMs = kTapeTStatesPerMs;

// Silence 1000, signal 500, silence 300, signal 200, then a gap of 1 s and a second
// recording of signal 400.
std::shared_ptr<Tape> twoRecordings() {
  auto tape = std::make_shared<Tape>();
  tape->append(false, 1000);
  tape->append(true, 500);
  tape->append(false, 300);
  tape->append(true, 200);
  // This gap is level 4 and starts at 1000 + 500 + 300 + 200 = 2000.
  tape->append(false, 1000 * kMs);
  tape->append(true, 400);
  tape->append(false, 100);
  return tape;
}

TEST(Tape, AppendMergesEqualLevelsAndStartsWithSilence) {
  Tape tape;
  tape.append(true, 10);
  tape.append(true, 5);
  // An append of no length must not add a level or end the signal before it.
  tape.append(false, 0);
  tape.append(false, 7);
  ASSERT_EQ(tape.size(), 3u);
  EXPECT_EQ(tape.levels()[0], 1u);  // the silence before a signal that starts at once
  EXPECT_EQ(tape.levels()[1], 15u);
  EXPECT_EQ(tape.levels()[2], 7u);
  EXPECT_EQ(tape.length(), 23u);
  EXPECT_EQ(tape.timeAt(2), 16u);
}

TEST(Tape, TimeAtStaysRightOverManyLevelsAndAfterTruncation) {
  Tape tape;
  // The level changes with every append, so no two merge; the lengths cycle through 3 to 7.
  for (int i = 0; i < 10000; ++i) tape.append(i % 2 == 1, 3 + (i % 5));
  uint64_t sum = 0;
  for (std::size_t i = 0; i < tape.size(); ++i) {
    ASSERT_EQ(tape.timeAt(i), sum) << i;
    sum += tape.levels()[i];
  }
  EXPECT_EQ(tape.length(), sum);
  // Cutting the list must also bring back the total length and leave the start times usable.
  tape.truncate(5000);
  EXPECT_EQ(tape.size(), 5000u);
  EXPECT_EQ(tape.length(), tape.timeAt(4999) + tape.levels()[4999]);
}

TEST(TapeDeck, LevelsFollowEmulatedTimeAfterTheLeadIn) {
  TapeDeck deck;
  deck.insert(twoRecordings(), "t");
  EXPECT_FALSE(deck.sample(0)) << "stopped";
  const uint64_t start = 5000;
  deck.play(start);
  const uint64_t t0 = start + TapeDeck::kLeadIn;
  EXPECT_FALSE(deck.sample(t0 - 1));
  EXPECT_FALSE(deck.sample(t0 + 999));
  EXPECT_TRUE(deck.sample(t0 + 1000));
  EXPECT_TRUE(deck.sample(t0 + 1499));
  EXPECT_FALSE(deck.sample(t0 + 1500));
  EXPECT_TRUE(deck.sample(t0 + 1800));
  // The position counts from the start of the tape, without the lead-in.
  EXPECT_EQ(deck.position(), 1800u);
}

TEST(TapeDeck, StopsBeforeTheNextRecordingWhenNobodyListened) {
  TapeDeck deck;
  deck.insert(twoRecordings(), "t");
  deck.play(0);
  deck.listen(TapeDeck::kLeadIn + 1500);  // during the first recording only
  // This time lies a second past the gap's end, so one call has to notice a stop that it would
  // otherwise jump over.
  EXPECT_FALSE(deck.sample(TapeDeck::kLeadIn + 2000 + 2000 * kMs));
  EXPECT_FALSE(deck.playing());
  // Stopped in the gap, a lead-in's length before the second recording.
  EXPECT_EQ(deck.index(), 4u);
  EXPECT_EQ(deck.position(), 2000 + 1000 * kMs - TapeDeck::kLeadIn);
}

TEST(TapeDeck, PlaysOnWhileALoaderListensAndStopsAtTheEnd) {
  TapeDeck deck;
  deck.insert(twoRecordings(), "t");
  deck.play(0);
  const uint64_t gapEnd = TapeDeck::kLeadIn + 2000 + 1000 * kMs;
  deck.listen(gapEnd - 10 * kMs);  // a loader waiting in the gap
  // 10 T-states into the second recording's signal of 400.
  EXPECT_TRUE(deck.sample(gapEnd + 10));
  EXPECT_TRUE(deck.playing());
  // That signal and the last silence take 500, so at 1000 the tape has run out.
  EXPECT_FALSE(deck.sample(gapEnd + 1000));
  EXPECT_FALSE(deck.playing());
  EXPECT_TRUE(deck.atEnd());
  deck.play(gapEnd + 2000);
  EXPECT_FALSE(deck.playing()) << "nothing left to play";
}

TEST(TapeDeck, AResetOfEmulatedTimeDoesNotFreezeTheTape) {
  TapeDeck deck;
  deck.insert(twoRecordings(), "t");
  deck.play(1'000'000);
  deck.sample(1'000'000 + TapeDeck::kLeadIn + 100);
  // The tape stood at 100. The deck has to take 50 as its new reference and keep that position, so
  // 950 later it is at 1050, inside the signal from 1000 to 1499.
  EXPECT_FALSE(deck.sample(50));  // time began again at a reset
  EXPECT_TRUE(deck.sample(50 + 950));
}

}  // namespace
}  // namespace zx81
