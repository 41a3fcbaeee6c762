// The menu's file browser: what it lists and in which order, going in and out of folders,
// finding a name by its first letters, a directory it cannot read; long names shortened.

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "shell/menu/FileBrowser.h"
#include "shell/menu/WindowMenu.h"
#include "support/ProcessTempDir.h"

namespace zx81 {
namespace {

namespace fs = std::filesystem;

class FileBrowserTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = fs::path(test::processTempDir()) / "browser";
    fs::remove_all(dir);
    fs::create_directories(dir / "Games");
    fs::create_directories(dir / "apps");
    for (const char* name : {"b.P", "a.p", "C.tzx", "z.wav", "q.81", "snap.z81snap", "notes.txt", ".hidden.p", "noext"}) {
      std::ofstream(dir / name) << "x";
    }
    std::ofstream(dir / "Games" / "frog.p") << "x";
  }
  std::vector<std::string> names(const FileBrowser& browser) {
    std::vector<std::string> out;
    for (const BrowserEntry& e : browser.entries()) out.push_back(e.name + (e.folder ? "/" : ""));
    return out;
  }
  fs::path dir;
};

TEST_F(FileBrowserTest, ListsFoldersFirstThenTheFilesTheEmulatorOpensSortedAsRead) {
  FileBrowser browser(dir.string(), &WindowMenu::opens);
  browser.load();
  EXPECT_EQ(browser.error(), "");
  EXPECT_EQ(names(browser), (std::vector<std::string>{"../", "apps/", "Games/", "a.p", "b.P", "C.tzx", "q.81",
                                                     "snap.z81snap", "z.wav"}));
}

TEST_F(FileBrowserTest, GoesIntoAFolderAndBackUpToIt) {
  FileBrowser browser(dir.string() + "/./", &WindowMenu::opens);
  browser.load();
  EXPECT_EQ(browser.directory(), dir.string());
  std::string file;
  EXPECT_FALSE(browser.choose(browser.find("ga"), file));
  EXPECT_EQ(browser.directory(), (dir / "Games").string());
  EXPECT_EQ(names(browser), (std::vector<std::string>{"../", "frog.p"}));
  EXPECT_TRUE(browser.choose(1, file));
  EXPECT_EQ(file, (dir / "Games" / "frog.p").string());
  EXPECT_FALSE(browser.choose(0, file));
  EXPECT_EQ(browser.directory(), dir.string());
  EXPECT_EQ(browser.entries()[static_cast<std::size_t>(browser.selected)].name, "Games");
}

TEST_F(FileBrowserTest, FindsTheFirstNameStartingWithWhatWasTypedInEitherCase) {
  FileBrowser browser(dir.string(), &WindowMenu::opens);
  browser.load();
  EXPECT_EQ(browser.entries()[static_cast<std::size_t>(browser.find("A"))].name, "apps");
  EXPECT_EQ(browser.entries()[static_cast<std::size_t>(browser.find("a."))].name, "a.p");
  EXPECT_EQ(browser.entries()[static_cast<std::size_t>(browser.find("c"))].name, "C.tzx");
  EXPECT_EQ(browser.find("."), -1);  // ".." is no name to find
  EXPECT_EQ(browser.find("x"), -1);
}

TEST_F(FileBrowserTest, ADirectoryThatCannotBeReadSaysSoAndLeavesTheWayUp) {
  for (const fs::path& bad : {dir / "missing", dir / "a.p"}) {
    FileBrowser browser(bad.string(), &WindowMenu::opens);
    browser.load();
    // The menu's words in capitals, the path in its own case.
    EXPECT_EQ(browser.error().rfind("CANNOT READ " + bad.string() + ": ", 0), 0u) << browser.error();
    EXPECT_EQ(names(browser), std::vector<std::string>{"../"});
  }
  FileBrowser root("/", &WindowMenu::opens);
  root.load();
  EXPECT_TRUE(root.entries().empty() || root.entries()[0].name != "..");
}

TEST(ShortenMiddle, KeepsTheStartAndTheEndOfALongName) {
  struct Case {
    const char* name;
    std::size_t width;
    const char* shown;
  };
  for (const Case& c : {Case{"frogging.p", 10, "frogging.p"}, Case{"a-very-long-name.p", 10, "a-ve..me.p"},
                        Case{"a-very-long-name.p", 11, "a-ver..me.p"}, Case{"abcdef", 3, "abc"}}) {
    EXPECT_EQ(shortenMiddle(c.name, c.width), c.shown) << c.name << " " << c.width;
    EXPECT_LE(shortenMiddle(c.name, c.width).size(), c.width);
  }
}

}  // namespace
}  // namespace zx81
