#pragma once

// F9's menu over the picture: its items (a list of data, each level built as it opens),
// the keys, mouse and game controller that drive it, and what it keeps between openings:
// the last directory browsed, the recent files, the snapshots taken, the machine settings
// waiting for a reset.

#include <functional>
#include <string>
#include <vector>

#include "host/Host.h"
#include "shell/menu/HeldRepeat.h"
#include "shell/menu/MachineSettings.h"
#include "shell/menu/MenuModel.h"
#include "shell/settings/RecentFiles.h"

namespace zx81 {

class Emulator;

class WindowMenu {
 public:
  explicit WindowMenu(Emulator& emulator);

  // The menu until it is closed; the caller holds the machine still meanwhile.
  void run();
  // A file opened (by the menu, a drop, the command line) for the recent list.
  void noteOpened(const std::string& path);
  // A snapshot file written this run, for the Snapshots list.
  void noteSnapshot(const std::string& path);

  const MenuModel& model() const { return model_; }
  const MachineSettings& pending() const { return pending_; }
  const RecentFiles& recent() const { return recent_; }
  const std::string& message() const { return message_; }  // the line under the items

  // What the file browser lists: the files a drop opens.
  static bool opens(const std::string& path);

 private:
  std::vector<MenuItem> topItems();
  std::vector<MenuItem> machineItems();
  std::vector<MenuItem> soundBoardItems(const std::function<void()>& changed);
  std::vector<MenuItem> speedItems();
  std::vector<MenuItem> soundItems();
  std::vector<MenuItem> snapshotItems();
  std::vector<MenuItem> recentItems();
  std::vector<MenuItem> printerItems();
  void open(const std::string& path);
  void saveDefaults();
  // A key that went down; false when it closed the menu.
  bool keyDown(uint8_t code);
  bool pointer(const PointerEvent& event);
  // A move (a key's scan code, or the controller's) still held; its next step when held.
  bool moveHeld(int input);
  void repeatedMove(int input);
  void draw();

  Emulator& emulator_;
  MenuModel model_;
  std::string lastDirectory_;  // empty: the current directory
  RecentFiles recent_;
  std::vector<std::string> snapshots_;
  MachineSettings pending_;
  bool pendingSet_ = false;  // pending_ holds a choice not yet applied
  std::string message_;
  bool pauseAfter_ = false;
  bool closeNow_ = false;  // an item did what closes the menu
  FrameMemory picture_{};
  HeldRepeat repeat_;
};

}  // namespace zx81
