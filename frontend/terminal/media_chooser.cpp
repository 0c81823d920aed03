#include "frontend/terminal/media_chooser.h"

#include <algorithm>
#include <string_view>
#include <vector>

namespace frontend {

namespace {

constexpr int kWidth = 50;
constexpr uint8_t kBoxAttr = 0x1F;       // white on blue
constexpr uint8_t kTitleAttr = 0x1E;     // yellow on blue
constexpr uint8_t kSelectedAttr = 0x70;  // black on light grey
constexpr uint8_t kErrorAttr = 0x1E;

constexpr uint16_t kUp = 0x4800;
constexpr uint16_t kDown = 0x5000;
constexpr uint16_t kLeft = 0x4B00;
constexpr uint16_t kRight = 0x4D00;
constexpr uint16_t kHome = 0x4700;
constexpr uint16_t kEnd = 0x4F00;
constexpr uint16_t kTab = 0x0F09;
constexpr uint16_t kShiftTab = 0x0F00;
constexpr uint16_t kEnter = 0x1C0D;
constexpr uint16_t kEsc = 0x011B;

// Writes text from (row, col), as code page 437 bytes; bytes outside ASCII show as '?'. Stops at
// `end_col`.
void Put(CellBox& box, int row, int col, std::string_view text, uint8_t attr, int end_col) {
  for (char c : text) {
    if (col >= end_col) return;
    auto byte = static_cast<uint8_t>(c);
    box.at(row, col++) = {byte >= 0x20 && byte < 0x7F ? byte : uint8_t{'?'}, attr};
  }
}

void Fill(CellBox& box, int row, int from, int to, uint8_t attr) {
  for (int c = from; c < to; ++c) box.at(row, c) = {0x20, attr};
}

// `text` in lines of at most `width` characters, broken at blanks where it can be.
std::vector<std::string> Wrap(std::string_view text, size_t width) {
  std::vector<std::string> lines;
  while (!text.empty()) {
    size_t cut = text.size() <= width ? text.size() : text.rfind(' ', width);
    if (cut == std::string_view::npos || cut == 0) cut = std::min(width, text.size());
    lines.emplace_back(text.substr(0, cut));
    text = text.substr(cut);
    if (!text.empty() && text[0] == ' ') text.remove_prefix(1);
  }
  return lines;
}

}  // namespace

MediaChooser::MediaChooser(std::vector<FloppyDrive> drives, std::vector<MediaEntry> media)
    : drives_(std::move(drives)), media_(std::move(media)) {
  if (drives_.empty()) selected_ = items() - 1;
}

void MediaChooser::Reopen() {
  message_.clear();
  if (drives_.empty()) return;
  for (size_t i = 0; i < media_.size(); ++i) {
    if (media_[i].host_path == drives_[drive_].host_path) selected_ = static_cast<int>(i);
  }
}

char MediaChooser::drive() const {
  return drives_.empty() ? '?' : drives_[drive_].letter;
}

MediaChooser::Outcome MediaChooser::Key(uint16_t bios_key) {
  uint8_t ch = bios_key & 0xFF;
  switch (bios_key) {
    case kUp:
      selected_ = (selected_ + items() - 1) % items();
      return Outcome::kOpen;
    case kDown:
      selected_ = (selected_ + 1) % items();
      return Outcome::kOpen;
    case kHome:
      selected_ = 0;
      return Outcome::kOpen;
    case kEnd:
      selected_ = items() - 1;
      return Outcome::kOpen;
    case kTab:
    case kRight:
      if (!drives_.empty()) drive_ = (drive_ + 1) % drives_.size();
      message_.clear();
      return Outcome::kOpen;
    case kShiftTab:
    case kLeft:
      if (!drives_.empty()) drive_ = (drive_ + drives_.size() - 1) % drives_.size();
      message_.clear();
      return Outcome::kOpen;
    case kEnter:
      return Choose(selected_);
    case kEsc:
      return Outcome::kClose;
    default:
      break;
  }
  if (ch == 'q' || ch == 'Q') return Outcome::kQuit;
  if (ch >= '1' && ch <= '9' && ch - '1' < static_cast<int>(media_.size())) {
    selected_ = ch - '1';
    return Choose(selected_);
  }
  return Outcome::kOpen;
}

MediaChooser::Outcome MediaChooser::Choose(int item) {
  if (item == items() - 1) return Outcome::kQuit;
  if (drives_.empty()) {
    message_ = "This PC has no floppy drive.";
    return Outcome::kOpen;
  }
  chosen_ = item;
  message_.clear();
  return Outcome::kChange;
}

void MediaChooser::MediumChanged() {
  drives_[drive_].host_path = chosen().host_path;
}

CellBox MediaChooser::Picture() const {
  // A message gets as many lines as it needs, so the reason for a failed change is readable.
  const std::vector<std::string> message = Wrap(message_, kWidth - 4);
  const int extra = message.size() > 1 ? static_cast<int>(message.size()) - 1 : 0;
  const int rows = 10 + static_cast<int>(media_.size()) + extra;
  CellBox box(rows, kWidth, {0x20, kBoxAttr});
  const int right = kWidth - 1;
  // The frame in the double lines of code page 437.
  for (int c = 1; c < right; ++c) {
    box.at(0, c).ch = 0xCD;
    box.at(rows - 1, c).ch = 0xCD;
  }
  for (int r = 1; r < rows - 1; ++r) {
    box.at(r, 0).ch = 0xBA;
    box.at(r, right).ch = 0xBA;
  }
  box.at(0, 0).ch = 0xC9;
  box.at(0, right).ch = 0xBB;
  box.at(rows - 1, 0).ch = 0xC8;
  box.at(rows - 1, right).ch = 0xBC;
  constexpr std::string_view kTitle = " qvpc: change disks ";
  Put(box, 0, (kWidth - static_cast<int>(kTitle.size())) / 2, kTitle, kTitleAttr, right);

  if (drives_.empty()) {
    Put(box, 1, 2, "No floppy drive in this run", kBoxAttr, right);
  } else {
    Put(box, 1, 2, std::string("Drive ") + drive() + ":", kBoxAttr, right);
    if (drives_.size() > 1) Put(box, 1, right - 18, "Tab: other drive", kBoxAttr, right);
  }

  auto item_row = [&](int item) { return 3 + item + (item == items() - 1 ? 1 : 0); };
  for (int i = 0; i < items(); ++i) {
    int row = item_row(i);
    uint8_t attr = i == selected_ ? kSelectedAttr : kBoxAttr;
    Fill(box, row, 2, right - 1, attr);
    if (i == items() - 1) {
      Put(box, row, 3, "Q  End the run (quit qvpc)", attr, right - 1);
      continue;
    }
    const MediaEntry& m = media_[static_cast<size_t>(i)];
    std::string label = std::to_string(i + 1) + "  " + m.name;
    if (!drives_.empty() && m.host_path == drives_[drive_].host_path) label += "  (in the drive)";
    Put(box, row, 3, label, attr, right - 1);
  }
  for (size_t i = 0; i < message.size(); ++i)
    Put(box, rows - 3 - extra + static_cast<int>(i), 2, message[i], kErrorAttr, right);
  Put(box, rows - 2, 2, "Up/Down, Enter: choose   Esc or F12: back", kBoxAttr, right);
  return box;
}

}  // namespace frontend
