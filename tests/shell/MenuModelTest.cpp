// The menu's way through its levels by keys, pointer and typed letters, without the
// machine: items are plain data whose functions the tests watch.

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "shell/menu/MenuModel.h"
#include "support/ProcessTempDir.h"

namespace zx81 {
namespace {

namespace fs = std::filesystem;

struct Watched {
  int value = 0;
  int acts = 0;
  std::string opened;
};

std::vector<MenuItem> items(Watched& w, const std::string& dir) {
  MenuItem value;
  value.label = "VALUE";
  value.value = [&w] { return std::to_string(w.value); };
  value.change = [&w](int step) { w.value += step; };
  MenuItem sub;
  sub.label = "SUB";
  sub.submenu = [&w] {
    MenuItem act;
    act.label = "ACT";
    act.act = [&w] { ++w.acts; };
    return std::vector<MenuItem>{act, act};
  };
  MenuItem files;
  files.label = "FILES";
  files.browser = [dir] { return std::make_unique<FileBrowser>(dir, [](const std::string&) { return true; }); };
  files.open = [&w](const std::string& path) { w.opened = path; };
  MenuItem close;
  close.label = "CLOSE";
  close.act = [&w] { ++w.acts; };
  close.closes = true;
  return {value, sub, files, close};
}

class MenuModelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = test::processTempDir() + "menu-model";
    fs::remove_all(dir);
    fs::create_directories(dir);
    for (const char* name : {"apple.p", "apricot.p", "banana.p"}) std::ofstream(dir + "/" + name) << "x";
    menu.restart();  // the items again, with the directory now known
  }
  std::string dir;
  Watched w;
  MenuModel menu{[this] { return items(w, dir); }};
};

TEST_F(MenuModelTest, UpAndDownGoRoundTheEndsAndEnterStepsAValueWithoutAnAct) {
  EXPECT_TRUE(menu.press(MenuKey::Up));
  EXPECT_EQ(menu.level().selected, 3);
  EXPECT_TRUE(menu.press(MenuKey::Down));
  EXPECT_EQ(menu.level().selected, 0);
  menu.press(MenuKey::Enter);
  menu.press(MenuKey::Right);
  menu.press(MenuKey::Left);
  menu.press(MenuKey::Left);
  EXPECT_EQ(w.value, 0);
  menu.press(MenuKey::Right);
  EXPECT_EQ(menu.level().items[0].value(), "1");
}

TEST_F(MenuModelTest, RightGoesIntoALevelLeftAndBackComeOutAndBackAtTheTopCloses) {
  menu.press(MenuKey::Down);
  EXPECT_TRUE(menu.press(MenuKey::Right));
  EXPECT_EQ(menu.depth(), 2);
  EXPECT_EQ(menu.level().title, "SUB");
  menu.press(MenuKey::Enter);
  EXPECT_EQ(w.acts, 1);
  EXPECT_TRUE(menu.press(MenuKey::Left));
  EXPECT_EQ(menu.depth(), 1);
  EXPECT_EQ(menu.level().selected, 1) << "back on the item it came from";
  EXPECT_TRUE(menu.press(MenuKey::Left)) << "left at the top does not close";
  EXPECT_FALSE(menu.press(MenuKey::Back));
}

TEST_F(MenuModelTest, AClosingItemActsAndClosesAndThePointerChoosesTheLineUnderIt) {
  menu.rowsShown = 18;
  EXPECT_TRUE(menu.pointAt(1, false));
  EXPECT_EQ(menu.level().selected, 1);
  EXPECT_TRUE(menu.pointAt(7, true)) << "no item on that line";
  EXPECT_FALSE(menu.pointAt(3, true));
  EXPECT_EQ(w.acts, 1);
  EXPECT_EQ(menu.depth(), 1);
  EXPECT_EQ(menu.level().selected, 0);
}

TEST_F(MenuModelTest, LettersTypedWithinASecondFindANameTogetherAndAPauseStartsAnew) {
  menu.press(MenuKey::Down);
  menu.press(MenuKey::Down);
  menu.press(MenuKey::Enter);
  ASSERT_EQ(menu.count(), 4);  // .., apple.p, apricot.p, banana.p
  menu.type('a', 10'000'000);
  EXPECT_EQ(menu.level().selected, 1);
  menu.type('p', 10'400'000);
  menu.type('r', 10'800'000);
  EXPECT_EQ(menu.level().selected, 2);
  menu.type('b', 11'000'000);  // "aprb" fits nothing: b alone
  EXPECT_EQ(menu.level().selected, 3);
  menu.type('a', 13'000'000);
  EXPECT_EQ(menu.level().selected, 1);
  EXPECT_FALSE(menu.press(MenuKey::Enter));
  EXPECT_EQ(w.opened, dir + "/apple.p");
  EXPECT_EQ(menu.depth(), 1);
}

}  // namespace
}  // namespace zx81
