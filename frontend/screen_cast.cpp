#include "frontend/screen_cast.h"

#include <algorithm>
#include <cstdio>

#include "frontend/terminal/terminal_renderer.h"
#include "world/utf8.h"

namespace frontend {

namespace {

// What a terminal is sent to show `screen` whole: home, every row with its colours, the cursor.
std::string FrameBytes(const ScreenModel& screen) {
  std::string rows = AnsiScreenText(screen, ColourDepth::k256);
  std::string out = "\x1b[0m\x1b[H\x1b[2J";
  for (char c : rows) {
    if (c == '\n') out += '\r';
    out += c;
  }
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  CursorForm form = CursorFormFor(screen.cursor);
  char cursor[32];
  std::snprintf(cursor, sizeof cursor, "\x1b[%d;%dH", screen.cursor.row + 1, screen.cursor.col + 1);
  out += cursor;
  out += form == CursorForm::kHidden ? "\x1b[?25l" : "\x1b[?25h";
  return out;
}

}  // namespace

std::string JsonString(std::string_view text) {
  std::string out = "\"";
  for (size_t at = 0; at < text.size();) {
    size_t length = world::DecodeUtf8(text.substr(at)).length;
    if (length == 0) {
      out += "\\ufffd";
      ++at;
      continue;
    }
    auto byte = static_cast<unsigned char>(text[at]);
    if (length > 1) {
      out.append(text.substr(at, length));
    } else if (byte == '"' || byte == '\\') {
      out += '\\';
      out += static_cast<char>(byte);
    } else if (byte < 0x20 || byte == 0x7F) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", byte);
      out += escape;
    } else {
      out += static_cast<char>(byte);
    }
    at += length;
  }
  return out + "\"";
}

ScreenCast::ScreenCast(std::optional<int64_t> unix_time, std::string_view title) {
  header_ = "{\"version\": 2, \"width\": " + std::to_string(ScreenModel::kCols) +
            ", \"height\": " + std::to_string(ScreenModel::kRows);
  if (unix_time) header_ += ", \"timestamp\": " + std::to_string(*unix_time);
  header_ += ", \"title\": " + JsonString(title) + ", \"env\": {\"TERM\": \"xterm-256color\"}}\n";
}

void ScreenCast::Frame(int64_t time_us, const ScreenModel& screen) {
  std::string frame = FrameBytes(screen);
  if (frame == last_frame_) return;
  // The events' times never go back, as a player reads them.
  last_time_us_ = std::max(last_time_us_, time_us);
  time_us = last_time_us_;
  char time[32];
  std::snprintf(time, sizeof time, "%.6f", static_cast<double>(time_us) / 1e6);
  events_ += "[" + std::string(time) + ", \"o\", " + JsonString(frame) + "]\n";
  last_frame_ = std::move(frame);
}

void ScreenCast::End(const ScreenModel& screen) {
  Frame(last_time_us_, screen);
  // The rows the terminal prints when it is given back: up to the last that shows something.
  const std::string rows = AnsiScreenText(screen, ColourDepth::k256);
  const auto shown = std::count(rows.begin(), rows.end(), '\n');
  char end[48];
  std::snprintf(end, sizeof end, "\x1b[0m\x1b[?25h\x1b[%d;1H\r\n", static_cast<int>(shown));
  char time[32];
  std::snprintf(time, sizeof time, "%.6f", static_cast<double>(last_time_us_) / 1e6);
  events_ += "[" + std::string(time) + ", \"o\", " + JsonString(end) + "]\n";
}

std::string ScreenCast::Text() const {
  return header_ + events_;
}

}  // namespace frontend
