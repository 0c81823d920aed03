#include "frontend/screen_cast.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace frontend {
namespace {

TEST(ScreenCast, JsonStringsEscapeWhatJsonNeedsAndKeepUtf8) {
  EXPECT_EQ(JsonString("a\"b\\c"), "\"a\\\"b\\\\c\"");
  EXPECT_EQ(JsonString("\x1b[0m\r\n\x7f"), "\"\\u001b[0m\\u000d\\u000a\\u007f\"");
  EXPECT_EQ(JsonString("\xe2\x96\x92 \xc3\xa9"), "\"\xe2\x96\x92 \xc3\xa9\"");  // ▒ é
  // Bytes that are no UTF-8 (a lone continuation, a cut sequence, an overlong form, a
  // surrogate) become U+FFFD.
  EXPECT_EQ(JsonString("\x80x\xe2\x96"), "\"\\ufffdx\\ufffd\\ufffd\"");
  EXPECT_EQ(JsonString("\xc0\xaf\xed\xa0\x80"), "\"\\ufffd\\ufffd\\ufffd\\ufffd\\ufffd\"");
}

// The header and the events as asciicast v2 defines them: a JSON object with version 2 and the
// size, then [time, "o", data] a line, times in seconds that never go back; an unchanged screen
// writes no event.
TEST(ScreenCast, WritesTheHeaderAndOneEventPerChangedScreen) {
  ScreenCast cast(1700000000, "qvpc run X");
  ScreenModel screen;
  for (Cell& cell : screen.cells) cell = {0x20, 0x07};
  screen.at(0, 0) = {'A', 0x07};
  cast.Frame(1'500'000, screen);
  cast.Frame(1'600'000, screen);  // the same screen
  screen.at(0, 1) = {'B', 0x07};
  cast.Frame(1'000'000, screen);  // a clock that went back is held
  std::string text = cast.Text();
  size_t first = text.find('\n');
  EXPECT_EQ(text.substr(0, first),
            "{\"version\": 2, \"width\": 80, \"height\": 25, \"timestamp\": 1700000000, \"title\": "
            "\"qvpc run X\", \"env\": {\"TERM\": \"xterm-256color\"}}");
  std::string events = text.substr(first + 1);
  EXPECT_EQ(events.rfind("[1.500000, \"o\", \"\\u001b[0m\\u001b[H\\u001b[2J", 0), 0u) << events;
  size_t second = events.find("\n[");
  ASSERT_NE(second, std::string::npos);
  EXPECT_EQ(events.compare(second + 1, 17, "[1.500000, \"o\", \""), 0) << events;
  EXPECT_EQ(std::count(events.begin(), events.end(), '\n'), 2);
  EXPECT_NE(events.find("AB"), std::string::npos);
}

// A cast ends with the cursor shown below the last row that shows something, whatever the
// program left: here a hidden cursor and text on rows 1 to 3.
TEST(ScreenCast, EndsWithTheCursorShownBelowTheScreen) {
  ScreenCast cast(std::nullopt, "x");
  ScreenModel screen;
  screen.at(0, 0) = {'A', 0x07};
  screen.at(2, 5) = {'B', 0x07};
  screen.cursor.visible = false;
  cast.Frame(2'000'000, screen);
  cast.End(screen);
  std::string text = cast.Text();
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 3);  // the header, the screen, the end
  EXPECT_EQ(text.substr(text.rfind("\n[", text.size() - 2) + 1),
            "[2.000000, \"o\", \"\\u001b[0m\\u001b[?25h\\u001b[3;1H\\u000d\\u000a\"]\n");
}

}  // namespace
}  // namespace frontend
