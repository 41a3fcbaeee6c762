// An analogue stick read as a joystick: nothing inside the dead zone, one of eight 45
// degree sectors outside it.

#include <gtest/gtest.h>

#include "host/JoystickState.h"

namespace zx81 {
namespace {

constexpr uint8_t kRight = JoystickState::kRight, kLeft = JoystickState::kLeft,
                  kDown = JoystickState::kDown, kUp = JoystickState::kUp;

struct StickCase {
  int x, y;
  uint8_t held;
};

class StickTest : public ::testing::TestWithParam<StickCase> {};

TEST_P(StickTest, GivesTheSectorsDirections) {
  EXPECT_EQ(stickDirections(GetParam().x, GetParam().y, 8000).held, GetParam().held)
      << GetParam().x << "," << GetParam().y;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StickTest,
    ::testing::Values(StickCase{0, 0, 0}, StickCase{8000, 0, 0}, StickCase{0, -8000, 0},
                      StickCase{5656, 5656, 0},  // 7,999 from the centre, at 45 degrees
                      StickCase{8001, 0, kRight}, StickCase{-8001, 0, kLeft},
                      StickCase{0, 8001, kDown}, StickCase{0, -8001, kUp},
                      StickCase{5700, 5700, kRight | kDown},  // 8,061 from it
                      StickCase{32767, 0, kRight}, StickCase{-32768, 0, kLeft},
                      StickCase{0, -32768, kUp}, StickCase{0, 32767, kDown},
                      StickCase{-32768, -32768, kLeft | kUp}, StickCase{32767, -32768, kRight | kUp},
                      StickCase{-32768, 32767, kLeft | kDown},
                      // Either side of 22.5 degrees from straight right (tan = 0.414).
                      StickCase{30000, 12000, kRight}, StickCase{30000, 13000, kRight | kDown},
                      StickCase{30000, -12000, kRight}, StickCase{30000, -13000, kRight | kUp},
                      // And of 67.5 degrees (tan = 2.414).
                      StickCase{12000, -30000, kUp}, StickCase{13000, -30000, kRight | kUp},
                      StickCase{-12000, 30000, kDown}, StickCase{-13000, 30000, kLeft | kDown}));

TEST(JoystickState, CombinesBitByBit) {
  const JoystickState a{kUp};
  const JoystickState b{kLeft | JoystickState::kFire};
  EXPECT_EQ((a | b).held, kUp | kLeft | JoystickState::kFire);
  EXPECT_EQ(a | JoystickState{}, a);
}

}  // namespace
}  // namespace zx81
