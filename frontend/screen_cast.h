// An asciicast v2 recording of a run: the PC's screen as a terminal shows it, with the times at
// which it changed. A header line (a JSON object) and then one event a line, [time, "o", data].
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "frontend/screen/screen_model.h"

namespace frontend {

class ScreenCast {
 public:
  // `unix_time`: when the recording began, for the header; none for a headless run, whose clock
  // is the PC's own.
  ScreenCast(std::optional<int64_t> unix_time, std::string_view title);

  // The screen at `time_us` from the start of the recording; nothing is written when it has not
  // changed since the last frame.
  void Frame(int64_t time_us, const ScreenModel& screen);

  // The run is over: the cursor is shown again and put at the start of the line below the last
  // row of `screen` that shows something, as a run on the terminal leaves it, so that whatever
  // comes after a player (a shell's prompt) lands below the picture.
  void End(const ScreenModel& screen);

  std::string Text() const;

 private:
  std::string header_;
  std::string events_;
  std::string last_frame_;
  int64_t last_time_us_ = 0;
};

// `text` as a JSON string, quotes included; bytes that are not UTF-8 (world::DecodeUtf8) become
// U+FFFD. Unlike world::JsonString, every control character is written \u00XX.
std::string JsonString(std::string_view text);

}  // namespace frontend
