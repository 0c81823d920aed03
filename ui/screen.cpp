#include "ui/screen.h"

#include <array>

#include "pc/bda.h"
#include "pc/machine.h"
#include "ui/adapter.h"
#include "ui/bios_video.h"
#include "ui/video_transfer.h"

namespace ui {

namespace {

// The BIOS keeps cursor positions for eight pages.
constexpr int kMaxPage = 7;
constexpr uint8_t kBlank = 0x20;

struct FrameChars {
  uint8_t horizontal, vertical, top_left, top_right, bottom_left, bottom_right;
};

constexpr std::array<FrameChars, 4> kFrameStyles = {{
    {196, 179, 218, 191, 192, 217},
    {205, 186, 201, 187, 200, 188},
    {205, 179, 213, 184, 212, 190},
    {196, 186, 214, 183, 211, 189},
}};

FrameChars FrameFor(int style) {
  const uint8_t v = static_cast<uint8_t>(style);
  if (v >= 1 && v <= 4) return kFrameStyles[v - 1];
  return {v, v, v, v, v, v};
}

// A page as the primitives see it: where it starts and how wide its rows are.
struct Page {
  uint32_t base = 0;
  int columns = 80;

  bool Holds(int row, int col) const {
    return row >= 1 && row <= kScreenRows && col >= 1 && col <= columns;
  }
  uint32_t Cell(int row, int col) const {
    return base + static_cast<uint32_t>(((row - 1) * columns + (col - 1)) * 2);
  }
};

std::optional<Page> ResolvePage(Screen& s, int page) {
  std::optional<uint32_t> base = PageAddress(s, page);
  if (!base) return std::nullopt;
  return Page{*base, ReadVideoMode(s).columns};
}

// A rectangle from its corners, counts in 8 bits.
struct Span8 {
  int top, left, rows, cols;
};

Span8 Rect(int top, int left, int bottom, int right) {
  const int t = top & 0xFF, l = left & 0xFF;
  return {t, l, ((bottom & 0xFF) - t + 1) & 0xFF, ((right & 0xFF) - l + 1) & 0xFF};
}

void PutChar(Screen& s, const Page& p, int row, int col, uint8_t ch, int attr) {
  if (!p.Holds(row, col)) return;
  if ((attr & 0xFF) == kKeepAttr)
    WriteVideoByte(s, p.Cell(row, col), ch);
  else
    WriteVideoCell(s, p.Cell(row, col), static_cast<uint16_t>(((attr & 0xFF) << 8) | ch));
}

}  // namespace

std::optional<uint32_t> PageAddress(Screen& s, int page) {
  EnsureVideoContext(s);
  if (page == kActivePage) page = ReadVideoMode(s).active_page;
  if (page < 0 || page > kMaxPage) return std::nullopt;
  const uint16_t regen = s.machine.memory().Read16(pc::bda::kBase + pc::bda::kRegenLength);
  const uint16_t seg = static_cast<uint16_t>(s.video.video_base + page * (regen / 16));
  return pc::FarPtr{seg, 0}.Linear();
}

void ShowText(Screen& s, std::string_view text, int attr) {
  EnsureVideoContext(s);
  const VideoMode mode = ReadVideoMode(s);
  const CursorState cur = ReadCursor(s, mode.active_page);
  std::optional<uint32_t> base = PageAddress(s, mode.active_page);
  if (!base) return;
  const int cells = kScreenRows * mode.columns;
  int cell = cur.row * mode.columns + cur.col;
  for (char c : text) {
    if (cell >= cells) break;
    const uint32_t addr = *base + static_cast<uint32_t>(cell) * 2;
    const uint8_t ch = static_cast<uint8_t>(c);
    if ((attr & 0xFF) == kKeepAttr)
      WriteVideoByte(s, addr, ch);
    else
      WriteVideoCell(s, addr, static_cast<uint16_t>(((attr & 0xFF) << 8) | ch));
    ++cell;
  }
}

void PaintRect(Screen& s, int top, int left, int bottom, int right, int attr, int page) {
  std::optional<Page> p = ResolvePage(s, page);
  if (!p) return;
  const Span8 r = Rect(top, left, bottom, right);
  for (int i = 0; i < r.rows; ++i)
    for (int j = 0; j < r.cols; ++j)
      if (p->Holds(r.top + i, r.left + j))
        WriteVideoByte(s, p->Cell(r.top + i, r.left + j) + 1, static_cast<uint8_t>(attr));
}

void ClearRect(Screen& s, int top, int left, int bottom, int right, int attr, int page) {
  std::optional<Page> p = ResolvePage(s, page);
  if (!p) return;
  const Span8 r = Rect(top, left, bottom, right);
  for (int i = 0; i < r.rows; ++i)
    for (int j = 0; j < r.cols; ++j) PutChar(s, *p, r.top + i, r.left + j, kBlank, attr);
}

void DrawFrame(Screen& s, int top, int left, int bottom, int right, int style, int attr, int page) {
  std::optional<Page> p = ResolvePage(s, page);
  if (!p) return;
  const FrameChars f = FrameFor(style);
  const int t = top & 0xFF, l = left & 0xFF, b = bottom & 0xFF, r = right & 0xFF;
  PutChar(s, *p, t, l, f.top_left, attr);
  for (int c = l + 1; c < r; ++c) PutChar(s, *p, t, c, f.horizontal, attr);
  PutChar(s, *p, t, r, f.top_right, attr);
  for (int row = t + 1; row < b; ++row) {
    PutChar(s, *p, row, l, f.vertical, attr);
    PutChar(s, *p, row, r, f.vertical, attr);
  }
  PutChar(s, *p, b, l, f.bottom_left, attr);
  for (int c = l + 1; c < r; ++c) PutChar(s, *p, b, c, f.horizontal, attr);
  PutChar(s, *p, b, r, f.bottom_right, attr);
}

uint16_t CellCount(int top, int left, int bottom, int right) {
  const Span8 r = Rect(top, left, bottom, right);
  return static_cast<uint16_t>(r.rows * r.cols);
}

void SaveRect(Screen& s, int top, int left, int bottom, int right, std::span<uint16_t> buffer,
              int page) {
  std::optional<Page> p = ResolvePage(s, page);
  if (!p) return;
  const Span8 r = Rect(top, left, bottom, right);
  size_t n = 0;
  for (int i = 0; i < r.rows; ++i)
    for (int j = 0; j < r.cols && n < buffer.size(); ++j, ++n)
      buffer[n] = p->Holds(r.top + i, r.left + j) ? ReadVideoCell(s, p->Cell(r.top + i, r.left + j))
                                                  : uint16_t{0};
}

void RestoreRect(Screen& s, int top, int left, int bottom, int right,
                 std::span<const uint16_t> buffer, int page) {
  std::optional<Page> p = ResolvePage(s, page);
  if (!p) return;
  const Span8 r = Rect(top, left, bottom, right);
  size_t n = 0;
  for (int i = 0; i < r.rows; ++i)
    for (int j = 0; j < r.cols && n < buffer.size(); ++j, ++n)
      if (p->Holds(r.top + i, r.left + j))
        WriteVideoCell(s, p->Cell(r.top + i, r.left + j), buffer[n]);
}

}  // namespace ui
