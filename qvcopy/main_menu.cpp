#include "qvcopy/main_menu.h"

#include <algorithm>
#include <string_view>

#include "qvcopy/shared/dialogue_screen.h"
#include "ui/console.h"
#include "ui/keyboard.h"
#include "ui/message_box.h"
#include "ui/screen.h"
#include "ui/windomgr.h"

namespace qvcopy {

namespace {

constexpr int kInstallOffset = 2;
constexpr int kRemoveOffset = 4;
constexpr int kQuitOffset = 6;
constexpr int kItemWidth = 34;
constexpr int kKeyCodeRow = 24;
constexpr int kKeyCodeCol = 76;
constexpr uint8_t kPlainAttr = 0x07;

struct MenuItem {
  int offset;
  std::string_view text;
  std::string_view key;
};
constexpr MenuItem kItems[] = {
    {kInstallOffset, "  Install Program on Hard-Drive   ", "I"},
    {kRemoveOffset, "  Remove Program from Hard-Drive  ", "R"},
    {kQuitOffset, "  Quit                            ", "Q"},
};

void DrawMenu(QvCopy& q) {
  const ui::ColourSet& c = q.ui.colours;
  for (const MenuItem& item : kItems) {
    WriteAt(q, q.win_top + item.offset, q.text_col, item.text, c.text_attr);
    WriteAt(q, q.win_top + item.offset, q.text_col + 2, item.key, c.hot_key_attr);
  }
  ui::PaintRect(q.ui, q.menu_row, q.text_col, q.menu_row, q.text_col + kItemWidth - 1, c.bar_attr,
                ui::kActivePage);
}

MenuChoice ChoiceAtBar(const QvCopy& q) {
  if (q.menu_row == q.win_top + kInstallOffset) return MenuChoice::kInstall;
  if (q.menu_row == q.win_top + kRemoveOffset) return MenuChoice::kRemove;
  return MenuChoice::kQuit;
}

}  // namespace

MenuChoice MainMenu(QvCopy& q) {
  q.menu_row = q.win_top + kInstallOffset;
  for (;;) {
    DrawMenu(q);
    q.ui.last_key = ui::WaitKey(q.ui);
    switch (q.ui.last_key) {
      case ui::kKeyDown:
        q.menu_row = std::min(q.menu_row + 2, q.win_top + kQuitOffset);
        break;
      case ui::kKeyUp:
        q.menu_row = std::max(q.menu_row - 2, q.win_top + kInstallOffset);
        break;
      case 'I':
      case 'i':
        q.menu_row = q.win_top + kInstallOffset;
        return MenuChoice::kInstall;
      case 'R':
      case 'r':
        q.menu_row = q.win_top + kRemoveOffset;
        return MenuChoice::kRemove;
      case 'Q':
      case 'q':
        return MenuChoice::kQuit;
      case ui::kKeyEnter:
        return ChoiceAtBar(q);
      case ui::kKeyEsc:
        if (q.menu_row == q.win_top + kQuitOffset) return MenuChoice::kQuit;
        q.menu_row = q.win_top + kQuitOffset;
        break;
      default:
        ui::ErrorBeep(q.ui);
        ui::SetCursor(q.ui, kKeyCodeRow, kKeyCodeCol);
        ui::PrintNumber(q.ui, q.ui.last_key);
        break;
    }
  }
}

void LeaveMenu(QvCopy& q) {
  ui::ManageWindow(q.ui, 0, ui::kCloseWindow, 0, 0, 0, 0, 0);
  ui::PaintShadow(q.ui, kMenuTop, kMenuLeft, kMenuBottom, kMenuRight, kPlainAttr);
}

}  // namespace qvcopy
