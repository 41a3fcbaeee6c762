#include "shell/menu/MenuScreen.h"

#include <algorithm>

#include "debugger/TextOutput.h"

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

// text in the row, from the panel's left edge, padded with paper to its width.
void line(TextOutputState& out, int row, uint8_t ink, uint8_t paper, const std::string& text) {
  out.row = static_cast<uint8_t>(row);
  out.column = static_cast<uint8_t>(kLeft);
  out.ink = ink;
  out.paper = paper;
  std::string cells = text.substr(0, kWidth);
  cells.resize(kWidth, ' ');
  for (char c : cells) putCharacter(out, static_cast<uint8_t>(c));
}

// " label ....... value " in the panel's width.
std::string itemLine(const std::string& label, const std::string& value) {
  const std::size_t room = kWidth - 2;
  std::string shownValue = shortenMiddle(value, room / 2);
  std::string shownLabel = shortenMiddle(label, room - shownValue.size() - (shownValue.empty() ? 0 : 1));
  std::string text = " " + shownLabel;
  if (!shownValue.empty()) text += std::string(room + 1 - text.size() - shownValue.size(), ' ') + shownValue;
  return text;
}

}  // namespace

void drawMenu(const MenuModel& menu, const std::string& message, uint8_t* frame) {
  TextOutputState out;
  out.frame = frame;
  const MenuModel::Level& level = menu.level();
  line(out, kTop, colour::Black, colour::LightCyan, " " + shortenMiddle(level.title, kWidth - 2));
  line(out, kTop + 1, colour::White, kPanel, "");
  const int first = menu.firstShown(kMenuListRows);
  for (int row = 0; row < kMenuListRows; ++row) {
    const int index = first + row;
    std::string text;
    if (index < menu.count()) {
      if (level.browser) {
        const BrowserEntry& entry = level.browser->entries()[static_cast<std::size_t>(index)];
        text = " " + shortenMiddle(entry.name, kWidth - 3) + (entry.folder ? "/" : "");
      } else {
        const MenuItem& item = level.items[static_cast<std::size_t>(index)];
        text = itemLine(item.label, item.value ? item.value() : std::string());
      }
    }
    const bool selected = index == level.selected && index < menu.count();
    line(out, kListTop + row, selected ? colour::Black : colour::White, selected ? kSelected : kPanel, text);
  }
  line(out, kListTop + kMenuListRows, colour::White, kPanel, "");
  std::string note = message;
  if (note.empty() && level.browser) {
    note = !level.browser->error().empty() ? level.browser->error()
           : menu.count() <= 1             ? "no files to open here"
                                           : "";
  }
  line(out, kMessageRow, colour::LightRed, kPanel, " " + shortenMiddle(note, kWidth - 2));
  line(out, kHelpRow, colour::LightCyan, kPanel,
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
