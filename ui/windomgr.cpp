#include "ui/windomgr.h"

#include "ui/screen.h"

namespace ui {

namespace {
constexpr int kWindowFrameStyle = 3;
}

void ManageWindow(Screen& s, int window, int open, int top, int left, int bottom, int right,
                  int attr) {
  if (window < 0 || window > kMaxWindows) return;
  int n = window;
  const int depth_before = s.window_depth;
  if (open != 0) ++s.window_depth;
  if (s.window_depth < n)
    s.window_depth = n;
  else if (n == 0)
    n = s.window_depth;
  if (n < 1) return;

  if (n > kMaxWindows) {
    // Beyond the table: an open is only counted, and its close only uncounts it.
    if (open == 0) --s.window_depth;
    return;
  }
  WindowEntry& w = s.window_table[n - 1];

  if (open != 0) {
    if (w.open) {
      s.window_depth = depth_before;
      return;
    }
    w.top = top;
    w.left = left;
    w.bottom = bottom;
    w.right = right;
    w.open = true;
    w.save.assign(CellCount(top, left, bottom, right), 0);
    SaveRect(s, top, left, bottom, right, w.save, kActivePage);
    ClearRect(s, top, left, bottom, right, attr, kActivePage);
    if ((attr & 0xFF) != 0)
      DrawFrame(s, top, left, bottom, right, kWindowFrameStyle, attr, kActivePage);
    return;
  }

  if (!w.open) {
    // A topmost number left free by an explicitly numbered open above it has nothing to restore.
    s.window_depth = window == 0 ? depth_before - 1 : depth_before;
    return;
  }
  if (top != 0 && left != 0 && bottom != 0 && right != 0)
    RestoreRect(s, top, left, bottom, right, w.save, kActivePage);
  else
    RestoreRect(s, w.top, w.left, w.bottom, w.right, w.save, kActivePage);
  w.save.clear();
  w.save.shrink_to_fit();
  w.open = false;
  --s.window_depth;
}

void PaintShadow(Screen& s, int top, int left, int bottom, int right, int attr) {
  PaintRect(s, top + 1, left + 1, bottom + 1, right + 2, attr, kActivePage);
}

}  // namespace ui
