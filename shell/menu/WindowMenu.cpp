/*
 * Runs the menu as a loop over host input, with the machine held still by openMenu. Each pass
 * compares keys, joystick and controller buttons with the state of the pass before, turns what
 * newly went down into presses on model_, and draws the result over picture_, a copy of the frame
 * without the menu. The items are data whose callbacks read and change the emulator directly,
 * except on the machine level: its choices gather in pending_ until a reset applies them.
 * Callbacks answer through shared members: message_ is the line under the list, closeNow_ and
 * pauseAfter_ are requests that run() acts on later.
 */
#include "shell/menu/WindowMenu.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <span>
#include <system_error>
#include <utility>

#include "host/ScanCodes.h"
#include "machine/devices/printer/ZxPrinter.h"
#include "machine/tape/formats/TapeFiles.h"
#include "shell/Emulator.h"
#include "shell/KeyScript.h"
#include "shell/MachinePresets.h"
#include "shell/PrinterOptions.h"
#include "shell/SnapshotFiles.h"
#include "shell/menu/MenuScreen.h"
#include "shell/settings/SettingsFile.h"

namespace zx81 {

namespace {

std::string onOff(bool on) { return on ? "ON" : "OFF"; }

// The cast to unsigned char is needed because std::toupper is undefined for negative values, which
// a plain char above 127 can be.
std::string upperCase(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// The next of n values after index, step +1 or -1, round the end.
int stepped(int index, int step, int n) { return ((index + step) % n + n) % n; }

// The part after the last slash: "games/a.p" gives "a.p", and a path without a slash comes back
// whole.
std::string baseName(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The part before the last slash: "games/a.p" gives "games". "/a.p" keeps its slash and gives "/",
// since cutting there would leave nothing; "a.p" gives an empty string, which lastDirectory_ takes
// as the current directory.
std::string folderOf(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? std::string() : slash == 0 ? std::string("/") : path.substr(0, slash);
}

// The letter or digit a key types in the browser, 0 for none.
char typedCharacter(uint8_t code) {
  // Built once, on the first call, by turning keysForCharacter round: from character to keys into
  // key to character. A character that takes more than one key is left out, as a single scan code
  // could not stand for it.
  static const std::array<char, 128> table = [] {
    std::array<char, 128> t{};
    for (const char c : std::string("abcdefghijklmnopqrstuvwxyz0123456789")) {
      const std::vector<uint8_t> keys = keysForCharacter(c);
      if (keys.size() == 1 && keys[0] < 128) t[keys[0]] = c;
    }
    t[scan::FullStop] = '.';
    t[scan::Minus] = '-';
    return t;
  }();
  // A uint8_t code reaches 255 but the table ends at 127, so the range is checked before the
  // lookup.
  return code < 128 ? table[code] : 0;
}

// A line with no action of its own; callers add act, change or browser as needed. The value is a
// function rather than a string because drawMenu calls it at each drawing, so the line follows the
// setting it shows.
MenuItem labelled(std::string label, std::function<std::string()> value = {}) {
  MenuItem item;
  item.label = std::move(label);
  item.value = std::move(value);
  return item;
}

MenuItem submenu(std::string label, std::function<std::vector<MenuItem>()> items,
                 std::function<std::string()> value = {}) {
  MenuItem item = labelled(std::move(label), std::move(value));
  item.submenu = std::move(items);
  return item;
}

}  // namespace

// model_ and the items call back through this, so a copy of the menu would still have its model
// build lists from the first object. The recent list gets a path only when there is a settings
// directory and keeping recent files is on.
WindowMenu::WindowMenu(Emulator& emulator)
    : emulator_(emulator),
      model_([this] { return topItems(); }),
      recent_(emulator.options().settingsDirectory.empty() || !emulator.options().keepRecentFiles
                  ? std::string()
                  : emulator.options().settingsDirectory + "/recent") {
  recent_.load();
}

// Static, so that the browser can take it as a plain function for its filter; open() asks it
// again, since a path from the recent list does not come through the browser.
bool WindowMenu::opens(const std::string& path) {
  return tapeFileKind(path) != TapeFileKind::Other || isSnapshotPath(path);
}

void WindowMenu::noteOpened(const std::string& path) { recent_.add(path); }

// Newest first and at most ten: an eleventh pushes the oldest out. The path is made absolute so
// that it still holds if the current directory changes; when that fails, absolute() gives an empty
// path and the one passed in is kept.
void WindowMenu::noteSnapshot(const std::string& path) {
  std::error_code error;
  const std::string absolute = std::filesystem::absolute(path, error).string();
  snapshots_.insert(snapshots_.begin(), absolute.empty() ? path : absolute);
  if (snapshots_.size() > 10) snapshots_.resize(10);
}

std::vector<MenuItem> WindowMenu::topItems() {
  std::vector<MenuItem> items;
  MenuItem open = labelled("OPEN...");
  // lastDirectory_ is read when the browser is made, not when this list is, so it starts where the
  // last file was opened.
  open.browser = [this] {
    return std::make_unique<FileBrowser>(lastDirectory_, &WindowMenu::opens);
  };
  // Written this->open because the local MenuItem named open hides the method here.
  open.open = [this](const std::string& path) { this->open(path); };
  items.push_back(std::move(open));
  items.push_back(submenu("RECENT", [this] { return recentItems(); }));
  items.push_back(submenu("MACHINE", [this] { return machineItems(); },
                          [this] { return pendingSet_ ? std::string("RESET TO APPLY") : std::string(); }));
  items.push_back(submenu("SPEED", [this] { return speedItems(); }, [this] {
    return std::string(emulator_.machine().state.speedSetting == kSpeedPaced ? "PACED" : "UNPACED");
  }));
  items.push_back(submenu("SOUND", [this] { return soundItems(); }, [this] {
    const SoundOutput& sound = emulator_.soundOutput();
    return sound.muted ? std::string("MUTED") : std::to_string(sound.volumePercent) + "%";
  }));
  items.push_back(submenu("SNAPSHOTS", [this] { return snapshotItems(); }));
  // Only with a printer fitted: by the command line, or since by the Machine level.
  if (emulator_.machine().devices().find<ZxPrinter>() != nullptr) {
    items.push_back(submenu("PRINTER", [this] { return printerItems(); }));
  }
  MenuItem screenshot = labelled("SCREENSHOT", [] { return std::string("F12"); });
  screenshot.act = [this] { emulator_.writeScreenshotFile(); };
  items.push_back(std::move(screenshot));
  MenuItem reset = labelled("RESET", [] { return std::string("F1"); });
  // The same three closing steps as in resetWith, but with the machine's settings left as they
  // are, so choices in pending_ go on waiting.
  reset.act = [this] {
    Zx81Machine& machine = emulator_.machine();
    machine.resetMachine();
    machine.rebuildKeyboardRows();
    emulator_.debugger().selectRunMode(RunMode::Normal);
  };
  reset.closes = true;
  items.push_back(std::move(reset));
  MenuItem quit = labelled("QUIT", [] { return std::string("ESC"); });
  // The exception leaves through run() and is passed on by openMenu, which lowers menuOpen_ on the
  // way.
  quit.act = [] { throw ProgramExit{0}; };
  items.push_back(std::move(quit));
  return items;
}

std::vector<MenuItem> WindowMenu::machineItems() {
  // With nothing waiting, pending_ is taken afresh from the machine, so the level shows what is
  // fitted now. With a choice waiting it is left alone, so going back and coming in again does not
  // lose it.
  if (!pendingSet_) pending_ = machineSettingsOf(emulator_.machine());
  if (pendingSet_ && message_.empty()) message_ = "RESET WITH THESE SETTINGS TO APPLY";
  // Called after each edit of pending_. It compares with the machine instead of just setting the
  // flag, so stepping RAM up and down again leaves nothing waiting. A problem with the settings
  // takes the message line before the reminder to reset. The callbacks hold it by value because
  // they outlive this function.
  const auto changed = [this] {
    pendingSet_ = !(pending_ == machineSettingsOf(emulator_.machine()));
    message_ = pendingSet_ ? machineSettingsProblem(pending_) : std::string();
    if (pendingSet_ && message_.empty()) message_ = "RESET WITH THESE SETTINGS TO APPLY";
  };
  std::vector<MenuItem> items;
  MenuItem ram = labelled("RAM", [this] { return std::to_string(pending_.ramKilobytes) + "K"; });
  ram.change = [this, changed](int step) {
    const int n = static_cast<int>(std::size(kRamChoices));
    const int* at = std::find(std::begin(kRamChoices), std::end(kRamChoices), pending_.ramKilobytes);
    // A size that is not in kRamChoices counts as entry 3, so the first step goes to one of that
    // entry's neighbours.
    const int index = at == std::end(kRamChoices) ? 3 : static_cast<int>(at - std::begin(kRamChoices));
    pending_.ramKilobytes = kRamChoices[stepped(index, step, n)];
    changed();
  };
  items.push_back(std::move(ram));
  MenuItem cpu = labelled("PROCESSOR", [this] { return std::string(pending_.cpu == CpuMode::Full ? "FULL" : "STRICT"); });
  // The step's direction is ignored: with two values, left and right both lead to the other one.
  cpu.change = [this, changed](int) {
    pending_.cpu = pending_.cpu == CpuMode::Full ? CpuMode::Strict : CpuMode::Full;
    changed();
  };
  items.push_back(std::move(cpu));
  MenuItem tv = labelled("TV", [this] { return std::string(pending_.tv == TvStandard::Ntsc ? "60 HZ NTSC" : "50 HZ PAL"); });
  tv.change = [this, changed](int) {
    pending_.tv = pending_.tv == TvStandard::Ntsc ? TvStandard::Pal : TvStandard::Ntsc;
    changed();
  };
  items.push_back(std::move(tv));
  MenuItem chroma = labelled("CHROMA 81", [this] { return onOff(pending_.chroma81); });
  chroma.change = [this, changed](int) {
    pending_.chroma81 = !pending_.chroma81;
    changed();
  };
  items.push_back(std::move(chroma));
  // The character board fitted, as --udg names them.
  MenuItem udg = labelled("CHARACTERS", [this] {
    return std::string(pending_.characterBoard == CharacterBoard::Chr128       ? "CHR$128"
                       : pending_.characterBoard == CharacterBoard::Quicksilva ? "QUICKSILVA"
                                                                               : "NONE");
  });
  udg.change = [this, changed](int step) {
    // The cast relies on the enumerators being numbered 0 to 2. From 0 a step of -1 gives ((0 - 1)
    // % 3 + 3) % 3 = 2, so left from the first goes round to the last. A fourth board would need
    // the 3 raised.
    pending_.characterBoard = static_cast<CharacterBoard>(stepped(static_cast<int>(pending_.characterBoard), step, 3));
    changed();
  };
  items.push_back(std::move(udg));
  MenuItem joystick = labelled("JOYSTICK", [this] {
                      return std::string(pending_.joystick == JoystickChoice::Kempston ? "KEMPSTON"
                                         : pending_.joystick == JoystickChoice::Cursor ? "CURSOR"
                                                                                       : "NONE");
                    });
  joystick.change = [this, changed](int step) {
    // Goes round three choices in the same way, and so depends on JoystickChoice being numbered 0
    // to 2 as well.
    pending_.joystick = static_cast<JoystickChoice>(stepped(static_cast<int>(pending_.joystick), step, 3));
    changed();
  };
  items.push_back(std::move(joystick));
  items.push_back(submenu("SOUND BOARDS", [this, changed] { return soundBoardItems(changed); },
                          [this] { return upperCase(soundBoardsText(pending_.sound)); }));
  MenuItem printer = labelled("PRINTER", [this] { return onOff(pending_.printer); });
  printer.change = [this, changed](int) {
    pending_.printer = !pending_.printer;
    changed();
  };
  items.push_back(std::move(printer));
  MenuItem model = labelled("MODEL", [this] {
    const MachinePreset* preset = presetOf(pending_);
    return preset != nullptr ? upperCase(preset->name) : std::string("OTHER");
  });
  model.change = [this, changed](int step) {
    // The next preset whose ROM is there; those without are passed over, and named.
    const std::span<const MachinePreset> presets = machinePresets();
    const int n = static_cast<int>(presets.size());
    const MachinePreset* now = presetOf(pending_);
    // The subtraction needs presetOf to point into the very array machinePresets returns. Settings
    // that match no preset start just outside the list: from -1 a step right gives entry 0, from n
    // a step left gives entry n - 1.
    int index = now != nullptr ? static_cast<int>(now - presets.data()) : step > 0 ? -1 : n;
    std::string missing;
    // At most n tries, so the search ends even when no preset can be applied; starting from a
    // known preset, the last try is that preset itself.
    for (int tries = 0; tries < n; ++tries) {
      index = stepped(index, step, n);
      if (applyPreset(presets[static_cast<std::size_t>(index)], pending_)) break;
      if (missing.empty()) missing = presets[static_cast<std::size_t>(index)].romFile;
    }
    // Must come before the message below: changed() rewrites message_ and would wipe out the note
    // about the missing ROM.
    changed();
    if (!missing.empty()) {
      std::fprintf(stderr,
                   "zx81: no %s beside the ROM in use or in the current directory: that model is passed over\n",
                   missing.c_str());
      message_ = "NO " + missing + " FOUND: PASSED OVER";
    }
  };
  items.push_back(std::move(model));
  MenuItem apply = labelled("RESET WITH THESE SETTINGS");
  // Checks come first and return with a message, before anything in the machine is touched. The
  // item does not set closes, so the menu stays open to show the outcome.
  apply.act = [this] {
    if (const std::string problem = machineSettingsProblem(pending_); !problem.empty()) {
      message_ = problem;
      return;
    }
    // Asked just when the reset would add a printer; one that is fitted already has its paper
    // arranged.
    if (pending_.printer && !machineSettingsOf(emulator_.machine()).printer) {
      // The paper goes where --printer without a name puts it: it must be able to.
      if (const std::string problem = printerFileProblem("zx81-print.png", ".png"); !problem.empty()) {
        std::fprintf(stderr, "zx81: printer not fitted: %s\n", problem.c_str());
        message_ = "NO PAPER FILE CAN BE MADE HERE";
        return;
      }
    }
    message_ = emulator_.resetWith(pending_);
    // Compared again rather than cleared, because resetWith can refuse: when the old printer's
    // paper cannot be written the machine keeps its settings, and the choices are still waiting.
    pendingSet_ = !(pending_ == machineSettingsOf(emulator_.machine()));
  };
  items.push_back(std::move(apply));
  MenuItem save = labelled("SAVE AS DEFAULTS");
  save.act = [this] { saveDefaults(); };
  items.push_back(std::move(save));
  return items;
}

std::vector<MenuItem> WindowMenu::soundBoardItems(const std::function<void()>& changed) {
  std::vector<MenuItem> items;
  // Each label is paired with a pointer to its member of SoundBoards, so one loop makes all the
  // lines; a new board needs one more pair here. The callbacks copy the member pointer, as this
  // array is gone by the time they run.
  const std::pair<const char*, bool SoundBoards::*> boards[] = {{"ZONX", &SoundBoards::zonx},
                                                                {"QUICKSILVA", &SoundBoards::quicksilva},
                                                                {"SYNC", &SoundBoards::sync},
                                                                {"TAPE", &SoundBoards::tape}};
  // Not a structured binding: the web build's clang 14 cannot capture one in a lambda.
  for (const auto& entry : boards) {
    bool SoundBoards::*const board = entry.second;
    MenuItem item = labelled(entry.first, [this, board] { return onOff(pending_.sound.*board); });
    item.change = [this, changed, board](int) {
      pending_.sound.*board = !(pending_.sound.*board);
      changed();
    };
    items.push_back(std::move(item));
  }
  return items;
}

std::vector<MenuItem> WindowMenu::speedItems() {
  std::vector<MenuItem> items;
  MenuItem paced = labelled("SPEED", [this] {
                   return std::string(emulator_.machine().state.speedSetting == kSpeedPaced ? "PACED" : "UNPACED");
                 });
  // Takes effect at once, unlike the machine level: nothing goes through pending_ and no reset is
  // needed.
  paced.change = [this](int) { emulator_.toggleSpeed(); };
  items.push_back(std::move(paced));
  MenuItem pause = labelled("PAUSE", [] { return std::string("PAUSE KEY"); });
  // Just leaves a request. run() pauses after the menu has gone, the picture is back and the keys
  // are up.
  pause.act = [this] { pauseAfter_ = true; };
  pause.closes = true;
  items.push_back(std::move(pause));
  MenuItem save = labelled("SAVE AS DEFAULTS");
  save.act = [this] { saveDefaults(); };
  items.push_back(std::move(save));
  return items;
}

std::vector<MenuItem> WindowMenu::soundItems() {
  std::vector<MenuItem> items;
  MenuItem volume = labelled("VOLUME", [this] { return std::to_string(emulator_.soundOutput().volumePercent) + "%"; });
  volume.change = [this](int step) {
    int& v = emulator_.soundOutput().volumePercent;
    // Stops at the ends instead of going round: 95 and a step right gives 100, and 0 and a step
    // left stays 0.
    v = std::clamp(v + step * 10, 0, 100);
  };
  items.push_back(std::move(volume));
  MenuItem mute = labelled("MUTE", [this] { return onOff(emulator_.soundOutput().muted); });
  mute.change = [this](int) { emulator_.soundOutput().muted = !emulator_.soundOutput().muted; };
  items.push_back(std::move(mute));
  MenuItem save = labelled("SAVE AS DEFAULTS");
  save.act = [this] { saveDefaults(); };
  items.push_back(std::move(save));
  return items;
}

std::vector<MenuItem> WindowMenu::snapshotItems() {
  std::vector<MenuItem> items;
  MenuItem save = labelled("SAVE", [] { return std::string("F5"); });
  save.act = [this] { emulator_.writeNewSnapshotFile(); };
  items.push_back(std::move(save));
  MenuItem last = labelled("RESTORE LAST", [] { return std::string("F6"); });
  // The menu closes when the machine was restored, and stays to say why not.
  last.act = [this] {
    if (emulator_.lastSnapshotPath().empty()) {
      message_ = "NO SNAPSHOT SAVED IN THIS RUN YET";
    } else if (!emulator_.restoreSnapshotFile(emulator_.lastSnapshotPath())) {
      message_ = "SNAPSHOT NOT RESTORED";
    } else {
      // Used in place of closes, which is fixed when the item is built, while whether the restore
      // worked is known only here.
      closeNow_ = true;
    }
  };
  items.push_back(std::move(last));
  // Without a rewind ring the line is left out, so the positions of the lines after it differ from
  // run to run.
  if (emulator_.rewindRing() != nullptr) {
    MenuItem rewind = labelled("REWIND 5 SECONDS", [] { return std::string("F7"); });
    rewind.act = [this] { emulator_.rewind(); };
    rewind.closes = true;
    items.push_back(std::move(rewind));
  }
  for (const std::string& path : snapshots_) {
    MenuItem taken = labelled(baseName(path));
    // The path is captured as a copy, because noteSnapshot shifts and trims snapshots_ while this
    // list may still be in use.
    taken.act = [this, path] {
      if (emulator_.restoreSnapshotFile(path)) closeNow_ = true;
      else message_ = "SNAPSHOT NOT RESTORED";
    };
    items.push_back(std::move(taken));
  }
  return items;
}

std::vector<MenuItem> WindowMenu::recentItems() {
  std::vector<MenuItem> items;
  for (const std::string& path : recent_.files()) {
    // The folder stands beside the name so that files of the same name in different places can be
    // told apart.
    MenuItem file = labelled(baseName(path), [path] { return folderOf(path); });
    file.act = [this, path] { open(path); };
    file.closes = true;
    items.push_back(std::move(file));
  }
  // A line without an action, so that the level is not empty.
  if (items.empty()) items.push_back(labelled("NO FILES OPENED YET"));
  return items;
}

std::vector<MenuItem> WindowMenu::printerItems() {
  std::vector<MenuItem> items;
  MenuItem sheet = labelled("NEW SHEET", [] { return std::string("F4"); });
  sheet.act = [this] { emulator_.tearOffPrinterPaper(); };
  items.push_back(std::move(sheet));
  // A reference, but the callbacks below capture copies of what it holds, so both lines show the
  // files as they were when this level was built.
  const PrinterFiles& files = emulator_.options().printer;
  const std::string where = !files.paper           ? std::string("NO PICTURE")
                            : files.paperPath.empty() ? std::string("zx81-print-*.png")
                                                      : files.paperPath;
  items.push_back(labelled("PAPER", [where] { return where; }));
  if (!files.textPath.empty()) items.push_back(labelled("TEXT", [files] { return files.textPath; }));
  return items;
}

void WindowMenu::open(const std::string& path) {
  // Set before the checks, so the browser starts in this folder next time even if the file is
  // refused.
  lastDirectory_ = folderOf(path);
  if (!WindowMenu::opens(path)) {
    std::fprintf(stderr, "zx81: %s is not a file the emulator opens\n", path.c_str());
    return;
  }
  std::error_code error;
  // The error_code form does not throw; a path that cannot be examined gives false and is reported
  // like a missing file.
  if (!std::filesystem::exists(path, error)) {
    std::fprintf(stderr, "zx81: %s: no such file (any more)\n", path.c_str());
    return;
  }
  emulator_.loadDroppedProgram(path);
}

void WindowMenu::saveDefaults() {
  const std::string& directory = emulator_.options().settingsDirectory;
  if (directory.empty()) {
    message_ = "NO SETTINGS FILE (--no-config)";
    return;
  }
  // Waiting choices are what gets saved, even though the machine does not run with them yet. This
  // holds from the speed and sound levels too, which share this method.
  const MachineSettings saved = pendingSet_ ? pending_ : machineSettingsOf(emulator_.machine());
  std::vector<std::pair<std::string, std::string>> values = settingsFileLines(saved);
  // A ROM the menu chose (a model's) goes with it; the one the run started with stays
  // where the user gave it.
  if (saved.romPath != emulator_.options().romPath) values.emplace_back("rom", saved.romPath);
  // Speed and volume come from the running emulator, since they are not part of MachineSettings.
  values.emplace_back("paced", emulator_.machine().state.speedSetting == kSpeedPaced ? "on" : "off");
  values.emplace_back("volume", std::to_string(emulator_.soundOutput().volumePercent));
  const std::string path = directory + "/zx81.conf";
  std::string error;
  if (saveSettings(path, values, error)) {
    std::fprintf(stderr, "zx81: settings saved to %s\n", path.c_str());
    message_ = "SAVED AS DEFAULTS";
  } else {
    std::fprintf(stderr, "zx81: settings not saved: %s\n", error.c_str());
    message_ = "SETTINGS NOT SAVED";
  }
}

void WindowMenu::draw() {
  Host& host = emulator_.host();
  // Each drawing starts from the clean picture, so nothing of the previous one shows through.
  // rowsShown is set to the number of rows drawMenu uses, to keep the model's idea of a page the
  // same as the screen's.
  host.frameMemory = picture_;
  model_.rowsShown = kMenuListRows;
  drawMenu(model_, message_, host.frameMemory.data());
}

bool WindowMenu::keyDown(uint8_t code) {
  Host& host = emulator_.host();
  // What an item does, it does to the picture without the menu (a screenshot, a
  // snapshot's screen); the menu is drawn over what it leaves.
  const auto withPicture = [&](auto&& step) {
    host.frameMemory = picture_;
    const bool open = step();
    picture_ = host.frameMemory;
    return open;
  };
  switch (code) {
    case scan::F9: return false;
    // Not run through withPicture, so the frame still has the menu on it, unlike with the
    // SCREENSHOT item.
    case scan::F12: emulator_.writeScreenshotFile(); return true;
    case scan::F11: host.toggleFullscreen(); return true;
    case scan::Keypad8: return model_.press(MenuKey::Up);
    case scan::Keypad2: return model_.press(MenuKey::Down);
    case scan::Keypad9: return model_.press(MenuKey::PageUp);
    case scan::Keypad3: return model_.press(MenuKey::PageDown);
    case scan::Keypad7: return model_.press(MenuKey::Home);
    case scan::Keypad1: return model_.press(MenuKey::End);
    case scan::Keypad4: return withPicture([&] { return model_.press(MenuKey::Left); });
    case scan::Keypad6: return withPicture([&] { return model_.press(MenuKey::Right); });
    case scan::Escape:
    case scan::Backspace: message_.clear(); return model_.press(MenuKey::Back);
    case scan::Enter:
    // The old message is cleared before the press, not after, because the item chosen may set a
    // new one that has to stay for draw().
    case scan::Space: message_.clear(); return withPicture([&] { return model_.press(MenuKey::Enter); });
    default: break;
  }
  if (const char c = typedCharacter(code); c != 0) model_.type(c, host.readClock());
  return true;
}

// Each wheel notch is one press, positive upwards, wherever the pointer is: a wheel of 3 presses
// Up three times. Otherwise the pointer counts only over a list row; a click elsewhere does
// nothing and leaves the menu open.
bool WindowMenu::pointer(const PointerEvent& event) {
  if (event.wheel != 0) {
    for (int i = 0; i < std::abs(event.wheel); ++i) model_.press(event.wheel > 0 ? MenuKey::Up : MenuKey::Down);
    return true;
  }
  const int row = menuRowAt(event.x, event.y);
  if (row < 0) return true;
  // Mere movement over the list leaves the message standing; a click clears it before the item can
  // set its own.
  if (event.click) message_.clear();
  Host& host = emulator_.host();
  // The same exchange of pictures as withPicture in keyDown, as a click may run an item.
  host.frameMemory = picture_;
  const bool open = model_.pointAt(row, event.click);
  picture_ = host.frameMemory;
  return open;
}

namespace {

// The moves that repeat while held, beside the keys (by scan code): the controller's.
constexpr int kPadUp = 0x100, kPadDown = 0x101, kPadPageUp = 0x102, kPadPageDown = 0x103;

bool moveKey(int code) {
  return code == scan::Keypad8 || code == scan::Keypad2 || code == scan::Keypad9 || code == scan::Keypad3;
}

// Expects one of the eight moves, four keys and four controller inputs: the default takes any
// other value for PageDown.
MenuKey moveOf(int input) {
  switch (input) {
    case scan::Keypad8:
    case kPadUp: return MenuKey::Up;
    case scan::Keypad2:
    case kPadDown: return MenuKey::Down;
    case scan::Keypad9:
    case kPadPageUp: return MenuKey::PageUp;
    default: return MenuKey::PageDown;
  }
}

}  // namespace

// Bit 0x80 of a key's state means down. The controller's codes start at 0x100, above the scan
// codes, so one int can hold either kind, and 0 stands for no move.
bool WindowMenu::moveHeld(int input) {
  const Host& host = emulator_.host();
  switch (input) {
    case 0: return false;
    case kPadUp: return (host.joystick.held & JoystickState::kUp) != 0;
    case kPadDown: return (host.joystick.held & JoystickState::kDown) != 0;
    case kPadPageUp: return (host.menuButtons.held & MenuButtons::kPageUp) != 0;
    case kPadPageDown: return (host.menuButtons.held & MenuButtons::kPageDown) != 0;
    default: return input < 128 && (host.keyStates[static_cast<std::size_t>(input)] & 0x80) != 0;
  }
}

void WindowMenu::repeatedMove(int input) {
  const MenuKey key = moveOf(input);
  // A single press goes round from the last line to the first; a held one stops there.
  const int selected = model_.level().selected;
  if (key == MenuKey::Down && selected >= model_.count() - 1) return;
  if (key == MenuKey::Up && selected == 0) return;
  model_.press(key);
}

void WindowMenu::run() {
  Host& host = emulator_.host();
  picture_ = host.frameMemory;
  pauseAfter_ = false;
  closeNow_ = false;
  model_.restart();
  message_.clear();
  // Starting from the present state keeps a key already held, such as the one that opened the
  // menu, from counting as newly pressed.
  KeyStateTable before = host.keyStates;
  JoystickState joystickBefore = host.joystick;
  MenuButtons buttonsBefore = host.menuButtons;
  host.wantPointer = true;
  host.pointerEvents.clear();
  // Drawn once before the loop, which waits for input first and would otherwise leave the menu
  // unseen until then.
  draw();
  bool open = true;
  int repeating = 0;  // the move held down, as repeatedMove takes it
  int pressedMove = 0;
  const auto padMove = [&](MenuKey key, int input) {
    pressedMove = input;
    return model_.press(key);
  };
  // A wait that can never end (headless, nothing left to type) closes the menu.
  while (open && host.waitForInput()) {
    pressedMove = 0;
    for (int code = 1; open && code < 128; ++code) {
      // Down now and up in the last pass, so a held key acts once here; its repeats come from
      // repeat_ further down.
      const bool down = (host.keyStates[code] & 0x80) != 0 && (before[code] & 0x80) == 0;
      if (!down) continue;
      open = keyDown(static_cast<uint8_t>(code));
      if (moveKey(code)) pressedMove = code;
    }
    before = host.keyStates;
    while (open && !host.pointerEvents.empty()) {
      const PointerEvent event = host.pointerEvents.front();
      host.pointerEvents.pop_front();
      open = pointer(event);
    }
    // Keeps the bits that are new: held 0101 after 0001 gives 0100.
    const uint8_t pressed = host.joystick.held & ~joystickBefore.held;
    joystickBefore = host.joystick;
    if (open && (pressed & JoystickState::kUp)) open = padMove(MenuKey::Up, kPadUp);
    if (open && (pressed & JoystickState::kDown)) open = padMove(MenuKey::Down, kPadDown);
    // Left and right go through keyDown as the cursor keys do, to get its exchange of pictures,
    // since they can change a setting. They set no pressedMove and so do not repeat.
    if (open && (pressed & JoystickState::kLeft)) open = keyDown(scan::Keypad4);
    if (open && (pressed & JoystickState::kRight)) open = keyDown(scan::Keypad6);
    // A controller's buttons, not its fire (A and B both are): A chooses, B goes back,
    // Start closes, the shoulders page.
    const uint8_t buttons = host.menuButtons.held & ~buttonsBefore.held;
    buttonsBefore = host.menuButtons;
    if (open && (buttons & MenuButtons::kChoose)) open = keyDown(scan::Enter);
    if (open && (buttons & MenuButtons::kBack)) open = keyDown(scan::Escape);
    if (open && (buttons & MenuButtons::kPageUp)) open = padMove(MenuKey::PageUp, kPadPageUp);
    if (open && (buttons & MenuButtons::kPageDown)) open = padMove(MenuKey::PageDown, kPadPageDown);
    if (buttons & MenuButtons::kMenu) open = false;
    // The move pressed last repeats while it is held; letting it go stops the repeat.
    if (pressedMove != 0) repeating = pressedMove;
    else if (!moveHeld(repeating)) repeating = 0;
    // due() stands before the test of open so that it is told of every pass. If Up is pressed
    // while Down is held, Up repeats; letting Up go stops the repeat and does not bring Down back.
    if (repeat_.due(repeating, pressedMove != 0, host.readClock()) && open) repeatedMove(repeating);
    // Reads the request and lowers it in one step, after all input of the pass has been handled.
    if (std::exchange(closeNow_, false)) open = false;
    if (open) draw();
  }
  host.wantPointer = false;
  host.pointerEvents.clear();
  host.frameMemory = picture_;
  // The key that closed the menu is no key for the machine nor a hot key: Escape held on
  // would end the program.
  for (int code = 1; code < 128; ++code) {
    // waitForInput brings the new key states, so the body is empty; when it returns false no more
    // input can come, and the wait is given up.
    while ((host.keyStates[code] & 0x80) != 0 && host.waitForInput()) {
    }
  }
  while (host.menuButtons.held != 0 && host.waitForInput()) {
  }
  if (pauseAfter_) emulator_.pauseEmulation();
}

void Emulator::openMenu() {
  menuOpen_ = true;
  sound_.silence();
  updateTitle();
  try {
    menu_->run();
  } catch (...) {
    // The flag must come down on this way out too, as with the exception QUIT throws, before it is
    // passed on.
    menuOpen_ = false;
    throw;
  }
  menuOpen_ = false;
  updateTitle();
}

}  // namespace zx81
