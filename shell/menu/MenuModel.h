#pragma once

// The window's menu as data: levels of items, each an action, a value to step through, a
// sub-menu or a file browser, and the way through them by keys. Nothing here draws or
// knows the machine: the items' functions do what they say.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "shell/menu/FileBrowser.h"

namespace zx81 {

struct MenuItem {
  std::string label;
  // Shown after the label ("16K", "on"); none when empty.
  std::function<std::string()> value;
  // Enter or a click.
  std::function<void()> act;
  // Left and right (-1, +1) step through the item's values; Enter steps on when the item
  // has no act of its own.
  std::function<void(int step)> change;
  // Enter opens the sub-menu, built as it opens so that its values are current.
  std::function<std::vector<MenuItem>()> submenu;
  // Enter opens a file browser; a file chosen in it goes to open.
  std::function<std::unique_ptr<FileBrowser>()> browser;
  std::function<void(const std::string& path)> open;
  // Leaves the menu after act (Open..., Reset, Quit).
  bool closes = false;
};

enum class MenuKey { Up, Down, Left, Right, PageUp, PageDown, Home, End, Enter, Back };

class MenuModel {
 public:
  explicit MenuModel(std::function<std::vector<MenuItem>()> top);

  struct Level {
    std::string title;
    std::function<std::vector<MenuItem>()> build;
    std::vector<MenuItem> items;
    std::unique_ptr<FileBrowser> browser;  // a browser level has no items
    std::function<void(const std::string&)> open;
    int selected = 0;
  };

  // Back to the top level, built afresh, with its first item selected.
  void restart();
  // False when the key closed the menu (Back at the top, or an item that closes it).
  bool press(MenuKey key);
  // A letter or digit typed: in a browser, jumps to the first name that starts with what
  // was typed within the last second (nowMicros: a monotonic clock).
  void type(char c, uint64_t nowMicros);
  // Selects the row'th visible line (a pointer over it); choose: as Enter.
  bool pointAt(int row, bool choose);

  const Level& level() const { return *levels_.back(); }
  int depth() const { return static_cast<int>(levels_.size()); }
  int count() const;  // items, or the browser's entries
  // The first line shown, for a list taller than rows lines with the selection in view.
  int firstShown(int rows) const;
  int rowsShown = 18;  // set by the drawing, for pages and pointAt

 private:
  bool enter();
  void rebuild();

  std::vector<std::unique_ptr<Level>> levels_;
  std::string typed_;
  uint64_t typedAt_ = 0;
};

}  // namespace zx81
