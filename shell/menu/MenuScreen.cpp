#include "shell/menu/MenuScreen.h"

#include <algorithm>

#include "debugger/TextOutput.h"
#include "host/Host.h"
#include "shell/menu/MenuFont.h"

namespace zx81 {

namespace {

constexpr int kLeft = 2;        // the panel's first column
constexpr int kWidth = 36;      // columns
constexpr int kTop = 1;         // the title's row
constexpr int kListTop = 3;     // the first list row
constexpr int kMessageRow = 22;
constexpr int kHelpRow = 23;

constexpr uint8_t kPanel = 1;  // blue
constexpr uint8_t kSelected = colour::Yellow;

// The cells (menuCells) in the row, from the panel's left edge, padded with paper to its
// width; the menu's own glyphs, so that lower case shows as lower case.
void line(uint8_t* frame, int row, uint8_t ink, uint8_t paper, const std::string& cells) {
  std::string shown = cells.substr(0, kWidth);
  shown.resize(kWidth, ' ');
  for (int i = 0; i < kWidth; ++i) {
    const Glyph& glyph = menuGlyph(shown[static_cast<std::size_t>(i)]);
    uint8_t* cell = frame + row * 8 * kFrameWidth + (kLeft + i) * 8;
    for (int y = 0; y < 8; ++y) {
      for (int x = 0; x < 8; ++x) cell[y * kFrameWidth + x] = (glyph[y] & (0x80 >> x)) ? ink : paper;
    }
  }
}

// " label ....... value " in the panel's width, as cells.
std::string itemLine(const std::string& label, const std::string& value) {
  const std::size_t room = kWidth - 2;
  std::string shownValue = shortenMiddle(menuCells(value), room / 2);
  std::string shownLabel =
      shortenMiddle(menuCells(label), room - shownValue.size() - (shownValue.empty() ? 0 : 1));
  std::string text = " " + shownLabel;
  if (!shownValue.empty()) text += std::string(room + 1 - text.size() - shownValue.size(), ' ') + shownValue;
  return text;
}

// Text of any length as the cells of a line: shortened in the middle to width, after a
// space.
std::string shortLine(const std::string& text, std::size_t width) {
  return " " + shortenMiddle(menuCells(text), width);
}

}  // namespace

void drawMenu(const MenuModel& menu, const std::string& message, uint8_t* frame) {
  const MenuModel::Level& level = menu.level();
  line(frame, kTop, colour::Black, colour::LightCyan, shortLine(level.title, kWidth - 2));
  line(frame, kTop + 1, colour::White, kPanel, "");
  const int first = menu.firstShown(kMenuListRows);
  for (int row = 0; row < kMenuListRows; ++row) {
    const int index = first + row;
    std::string text;
    if (index < menu.count()) {
      if (level.browser) {
        const BrowserEntry& entry = level.browser->entries()[static_cast<std::size_t>(index)];
        text = shortLine(entry.name, kWidth - 3) + (entry.folder ? "/" : "");
      } else {
        const MenuItem& item = level.items[static_cast<std::size_t>(index)];
        text = itemLine(item.label, item.value ? item.value() : std::string());
      }
    }
    const bool selected = index == level.selected && index < menu.count();
    line(frame, kListTop + row, selected ? colour::Black : colour::White, selected ? kSelected : kPanel, text);
  }
  line(frame, kListTop + kMenuListRows, colour::White, kPanel, "");
  std::string note = message;
  if (note.empty() && level.browser) {
    note = !level.browser->error().empty() ? level.browser->error()
           : menu.count() <= 1             ? "NO FILES TO OPEN HERE"
                                           : "";
  }
  line(frame, kMessageRow, colour::LightRed, kPanel, shortLine(note, kWidth - 2));
  line(frame, kHelpRow, colour::LightCyan, kPanel,
       level.browser ? " ENTER OPEN  A-Z FIND  ESC BACK  F9" : " ENTER CHOOSE  ESC BACK  F9 CLOSE");
}

int menuRowAt(int x, int y) {
  const int column = x / 8;
  const int row = y / 8 - kListTop;
  if (x < 0 || y < 0 || column < kLeft || column >= kLeft + kWidth) return -1;
  if (row < 0 || row >= kMenuListRows) return -1;
  return row;
}

}  // namespace zx81
