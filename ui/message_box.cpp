#include "ui/message_box.h"

#include <algorithm>
#include <string>

#include "ui/console.h"
#include "ui/keyboard.h"
#include "ui/screen.h"
#include "ui/tune.h"
#include "ui/windomgr.h"

namespace ui {

namespace {

constexpr int kBoxTop = 9;
constexpr int kBoxBottom = 15;
constexpr int kTextWidth = 48;   // columns 17-64
constexpr int kWidestText = 76;  // columns 3-78 inside a frame on columns 1 and 79
constexpr int kCentreCol = 41;   // the text starts at kCentreCol - ceil(width / 2)
constexpr int kTitleCol = 36;
constexpr int kButtonRow = 14;
constexpr int kButtonCursorCol = 39;  // under the O of OK

// x / 2 rounded to the nearest integer, an exact half to the even neighbour.
int HalfToEven(int x) {
  const int down = x >= 0 ? x / 2 : -((-x + 1) / 2);
  if (x % 2 == 0) return down;
  return down % 2 == 0 ? down : down + 1;
}

}  // namespace

void ErrorBeep(Screen& s) {
  PlayTune(s, kErrorTune);
}

void SetMessage(Screen& s, std::string_view line1, std::string_view line2, std::string_view line3) {
  s.msg_line[0] = line1;
  s.msg_line[1] = line2;
  s.msg_line[2] = line3;
  s.msg_count = line3.empty() ? 2 : 3;
}

void ShowProblem(Screen& s) {
  const int count = std::clamp(s.msg_count, 0, static_cast<int>(s.msg_line.size()));
  int width = kTextWidth;
  for (int i = 0; i < count; ++i) width = std::max(width, static_cast<int>(s.msg_line[i].size()));
  width = std::min(width, kWidestText);
  const int text_col = kCentreCol - (width + 1) / 2;
  const int left = text_col - 2, right = text_col + width;

  ManageWindow(s, 0, kOpenWindow, kBoxTop + 1, left + 1, kBoxBottom + 1, right + 1, 0);
  ManageWindow(s, 0, kOpenWindow, kBoxTop, left, kBoxBottom, right, kProblemAttr);
  SetCursor(s, kBoxTop + 1, kTitleCol);
  ShowText(s, "PROBLEM!", kProblemAttr);
  SetCursor(s, kButtonRow, kTitleCol);
  ShowText(s, "<  OK  >", kButtonAttr);

  for (int i = 0; i < count; ++i) {
    const std::string_view line = std::string_view(s.msg_line[i]).substr(0, kWidestText);
    const int pad = std::max(HalfToEven(width - static_cast<int>(line.size())), 0);
    std::string shown(static_cast<size_t>(pad), ' ');
    shown += line;
    shown.append(static_cast<size_t>(pad), ' ');
    // An odd number of blanks rounded up would reach the right frame: the last blank goes.
    shown.resize(std::min(shown.size(), static_cast<size_t>(width)));
    SetCursor(s, kBoxTop + 2 + i, text_col);
    ShowText(s, shown, kProblemAttr);
  }

  SetCursor(s, kButtonRow, kButtonCursorCol);
  ShowCursor(s);
  s.last_key = WaitKey(s);
  s.last_key = 0;
  ManageWindow(s, 0, kCloseWindow, 0, 0, 0, 0, 0);
  ManageWindow(s, 0, kCloseWindow, 0, 0, 0, 0, 0);
}

}  // namespace ui
