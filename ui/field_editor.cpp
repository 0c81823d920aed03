#include "ui/field_editor.h"

#include <algorithm>
#include <string_view>

#include "ui/adapter.h"
#include "ui/bios_video.h"
#include "ui/keyboard.h"
#include "ui/screen.h"
#include "ui/video_transfer.h"

namespace ui {

namespace {

constexpr uint8_t kBlank = 0x20;

uint8_t Upper(uint8_t c, bool upper_case) {
  return upper_case && c >= 'a' && c <= 'z' ? static_cast<uint8_t>(c - 32) : c;
}

bool NumericChar(uint8_t c) {
  return (c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.' || c == 'E' || c == 'e';
}

uint32_t CellAt(const FieldState& f, int index) {
  return f.first_cell + 2 * static_cast<uint32_t>(index);
}

// Cursor shapes per mode; types 1 and 2 have the monochrome card's 14-line cell.
uint16_t EditShape(const Screen& s, bool insert) {
  const bool mono = s.video.adapter_type <= 2;
  if (insert) return mono ? Shape(6, 13) : Shape(3, 7);
  return mono ? Shape(12, 13) : Shape(6, 7);
}

// Returns false when the field has no cell on the screen.
bool SetUpField(Screen& s, const std::string& text, bool upper_case, int edit_attr, int row,
                int col) {
  EnsureVideoContext(s);
  const VideoMode mode = ReadVideoMode(s);
  FieldState& f = s.field;
  f.saved_shape = ReadCursor(s, mode.active_page).shape;
  const int span =
      static_cast<int8_t>(f.saved_shape & 0xFF) - static_cast<int8_t>(f.saved_shape >> 8);
  f.insert = span >= 4;

  f.row = (row & 0xFF) - 1;
  f.first_col = (col & 0xFF) - 1;
  f.page = mode.active_page;
  f.bytes_per_row = mode.columns * 2;
  f.upper_case = upper_case;
  f.edit_attr = static_cast<uint8_t>(edit_attr);
  const bool on_screen =
      f.row >= 0 && f.row < kScreenRows && f.first_col >= 0 && f.first_col < mode.columns;
  f.width =
      on_screen ? std::min<int>(static_cast<int>(text.size()), mode.columns - f.first_col) : 0;
  f.last_col = f.first_col + std::max(f.width, 1) - 1;
  const std::optional<uint32_t> base = PageAddress(s, f.page);
  if (!base || f.width == 0) {
    f.started = false;
    SetCursorShape(s, f.saved_shape);
    return false;
  }
  f.first_cell = *base + static_cast<uint32_t>(f.row * f.bytes_per_row + f.first_col * 2);
  f.last_cell = CellAt(f, f.width - 1);
  f.started = true;
  return true;
}

// Draws the string into the field; cells beyond a shorter string become blanks.
void DrawField(Screen& s, std::string_view text) {
  const FieldState& f = s.field;
  for (int i = 0; i < f.width; ++i) {
    const uint8_t ch = i < static_cast<int>(text.size()) ? static_cast<uint8_t>(text[i]) : kBlank;
    WriteVideoCell(s, CellAt(f, i),
                   static_cast<uint16_t>((f.edit_attr << 8) | Upper(ch, f.upper_case)));
  }
}

uint8_t CharAt(Screen& s, int index) {
  return ReadVideoByte(s, CellAt(s.field, index));
}

// Index of the last non-blank cell, -1 for an all-blank field.
int LastNonBlank(Screen& s) {
  for (int i = s.field.width - 1; i >= 0; --i)
    if (CharAt(s, i) != kBlank) return i;
  return -1;
}

// Pulls the cells right of index one cell to the left; the last cell's character becomes a blank.
void DeleteAt(Screen& s, int index) {
  const FieldState& f = s.field;
  MoveVideoCells(s, CellAt(f, index + 1), CellAt(f, index), f.width - 1 - index);
  WriteVideoByte(s, f.last_cell, kBlank);
}

void EndEditing(Screen& s, std::string& text, int& length, int& key, int cursor, int ending_key,
                int done_attr) {
  FieldState& f = s.field;
  f.resume_row = f.row;
  f.resume_col = f.first_col + cursor;
  key = ending_key;
  length = LastNonBlank(s) + 1;
  std::string chars(static_cast<size_t>(f.width), ' ');
  for (int i = 0; i < f.width; ++i) chars[i] = static_cast<char>(CharAt(s, i));
  text = chars;
  for (int i = 0; i < f.width; ++i)
    WriteVideoByte(s, CellAt(f, i) + 1, static_cast<uint8_t>(done_attr));
  SetCursorShape(s, f.saved_shape);
}

}  // namespace

void EditField(Screen& s, std::string& text, int& length, int& key, bool numeric_only,
               bool upper_case, int done_attr, int edit_attr, int row, int col) {
  const std::string as_passed = text;
  FieldState& f = s.field;
  int cursor = 0;
  const bool resume = (key == kFieldResume || key == kFieldResumeAtCol) && f.started;
  if (resume) {
    f.upper_case = upper_case;
    f.edit_attr = static_cast<uint8_t>(edit_attr);
    for (int i = 0; i < f.width; ++i)
      WriteVideoByte(s, CellAt(f, i) + 1, static_cast<uint8_t>(edit_attr));
    const int at = key == kFieldResume ? f.resume_col : (col & 0xFF) - 1;
    cursor = std::clamp(at - f.first_col, 0, f.width - 1);
  } else {
    if (!SetUpField(s, text, upper_case, edit_attr, row, col)) return;
    DrawField(s, text);
  }

  const int last = f.width - 1;
  for (;;) {
    SetCursorShape(s, EditShape(s, f.insert));
    PlaceCursor(s, f.page, f.row, f.first_col + cursor);
    const uint16_t word = ReadKeyWord(s);
    const int code = KeyCode(word);

    if (code >= 32) {
      const uint8_t ch = Upper(static_cast<uint8_t>(code), f.upper_case);
      if (numeric_only && !NumericChar(ch)) continue;
      if (f.insert) MoveVideoCells(s, CellAt(f, cursor), CellAt(f, cursor + 1), last - cursor);
      WriteVideoByte(s, CellAt(f, cursor), ch);
      if (cursor == last) return EndEditing(s, text, length, key, cursor, ch, done_attr);
      ++cursor;
      continue;
    }
    if (code == kKeyBackspace) {
      if (cursor == 0) return EndEditing(s, text, length, key, cursor, code, done_attr);
      DeleteAt(s, --cursor);
      continue;
    }
    if (code >= 1) return EndEditing(s, text, length, key, cursor, code, done_attr);

    switch (code) {
      case kKeyLeft:
        if (cursor == 0) return EndEditing(s, text, length, key, cursor, code, done_attr);
        --cursor;
        break;
      case kKeyRight:
        if (cursor == last) return EndEditing(s, text, length, key, cursor, code, done_attr);
        ++cursor;
        break;
      case kKeyHome:
        cursor = 0;
        break;
      case kKeyEnd:
        cursor = std::min(LastNonBlank(s) + 1, last);
        break;
      case kKeyDel:
        DeleteAt(s, cursor);
        break;
      case kKeyIns:
        f.insert = !f.insert;
        break;
      case kKeyAltC:
        FillVideoCells(s, f.first_cell, f.width,
                       static_cast<uint16_t>((f.edit_attr << 8) | kBlank));
        cursor = 0;
        break;
      case kKeyAltR:
        DrawField(s, as_passed);
        break;
      default:
        return EndEditing(s, text, length, key, cursor, code, done_attr);
    }
  }
}

}  // namespace ui
