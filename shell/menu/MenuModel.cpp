#include "shell/menu/MenuModel.h"

#include <algorithm>
#include <utility>

namespace zx81 {

namespace {

// Letters typed further apart than this start a new name to look for.
constexpr uint64_t kTypingGapMicros = 1000000;

}  // namespace

MenuModel::MenuModel(std::function<std::vector<MenuItem>()> top) {
  auto level = std::make_unique<Level>();
  level->title = "MENU";
  level->build = std::move(top);
  levels_.push_back(std::move(level));
  restart();
}

void MenuModel::restart() {
  levels_.resize(1);
  levels_[0]->selected = 0;
  typed_.clear();
  rebuild();
}

void MenuModel::rebuild() {
  Level& top = *levels_.back();
  if (top.build) top.items = top.build();
  top.selected = std::clamp(top.selected, 0, std::max(0, count() - 1));
}

int MenuModel::count() const {
  const Level& l = level();
  return l.browser ? static_cast<int>(l.browser->entries().size()) : static_cast<int>(l.items.size());
}

int MenuModel::firstShown(int rows) const {
  const int n = count();
  if (n <= rows) return 0;
  return std::clamp(level().selected - rows / 2, 0, n - rows);
}

bool MenuModel::press(MenuKey key) {
  Level& l = *levels_.back();
  const int n = count();
  const int page = std::max(1, rowsShown - 1);
  if (key != MenuKey::Enter) typed_.clear();
  switch (key) {
    case MenuKey::Up: l.selected = n == 0 ? 0 : (l.selected + n - 1) % n; break;
    case MenuKey::Down: l.selected = n == 0 ? 0 : (l.selected + 1) % n; break;
    case MenuKey::PageUp: l.selected = std::max(0, l.selected - page); break;
    case MenuKey::PageDown: l.selected = std::max(0, std::min(n - 1, l.selected + page)); break;
    case MenuKey::Home: l.selected = 0; break;
    case MenuKey::End: l.selected = std::max(0, n - 1); break;
    case MenuKey::Left:
    case MenuKey::Right: {
      // Left and right step a value; elsewhere they go back a level and into one.
      const MenuItem* item = !l.browser && n > 0 ? &l.items[static_cast<std::size_t>(l.selected)] : nullptr;
      if (item != nullptr && item->change) {
        item->change(key == MenuKey::Left ? -1 : +1);
        rebuild();
        return true;
      }
      if (key == MenuKey::Left && levels_.size() > 1) return press(MenuKey::Back);
      if (key == MenuKey::Right && item != nullptr && (item->submenu || item->browser)) return enter();
      break;
    }
    case MenuKey::Enter: return enter();
    case MenuKey::Back:
      if (levels_.size() == 1) return false;
      levels_.pop_back();  // l with it
      rebuild();
      return true;
  }
  if (l.browser) l.browser->selected = l.selected;
  return true;
}

bool MenuModel::enter() {
  Level& l = *levels_.back();
  if (count() == 0) return true;
  if (l.browser) {
    std::string file;
    if (l.browser->choose(l.selected, file)) {
      const auto open = l.open;
      restart();
      if (open) open(file);
      return false;
    }
    l.selected = l.browser->selected;
    l.title = l.browser->directory();
    return true;
  }
  MenuItem item = l.items[static_cast<std::size_t>(l.selected)];
  if (item.submenu) {
    auto next = std::make_unique<Level>();
    next->title = item.label;
    next->build = item.submenu;
    levels_.push_back(std::move(next));
    rebuild();
    return true;
  }
  if (item.browser) {
    auto next = std::make_unique<Level>();
    next->browser = item.browser();
    next->browser->load();
    next->title = next->browser->directory();
    next->open = item.open;
    levels_.push_back(std::move(next));
    return true;
  }
  if (item.act) {
    item.act();
  } else if (item.change) {
    item.change(+1);
  }
  if (item.closes) {
    restart();
    return false;
  }
  rebuild();  // the values shown follow what the item did
  return true;
}

void MenuModel::type(char c, uint64_t nowMicros) {
  Level& l = *levels_.back();
  if (!l.browser) return;
  if (nowMicros - typedAt_ > kTypingGapMicros) typed_.clear();
  typedAt_ = nowMicros;
  typed_ += c;
  int found = l.browser->find(typed_);
  // A letter that fits nothing after the others starts a name of its own.
  if (found < 0 && typed_.size() > 1) {
    typed_ = std::string(1, c);
    found = l.browser->find(typed_);
  }
  if (found >= 0) l.selected = l.browser->selected = found;
}

bool MenuModel::pointAt(int row, bool choose) {
  const int index = firstShown(rowsShown) + row;
  if (row < 0 || row >= rowsShown || index >= count()) return true;
  Level& l = *levels_.back();
  l.selected = index;
  if (l.browser) l.browser->selected = index;
  return choose ? enter() : true;
}

}  // namespace zx81
