#include "frontend/report.h"

#include <gtest/gtest.h>

namespace frontend {
namespace {

TEST(ReportJson, WritesTheFieldsWithCursorCountedFromOne) {
  RunReport report;
  report.exit = 3;
  report.ended = "exit";
  report.cursor_row = 24;
  report.cursor_col = 0;
  report.cursor_visible = false;
  report.drive = 'C';
  report.dir = "\\QVMAIN";
  EXPECT_EQ(ReportJson(report),
            "{\"exit\":3,\"ended\":\"exit\",\"cursor\":{\"row\":25,\"column\":1,\"visible\":false},"
            "\"drive\":\"C\",\"dir\":\"\\\\QVMAIN\"}\n");
}

TEST(ReportJson, AddsTheErrorOnlyWhenThereIsOne) {
  RunReport report{255, "keys-ran-out", 9, 39, true, 'a', "\\", ""};
  EXPECT_EQ(ReportJson(report),
            "{\"exit\":255,\"ended\":\"keys-ran-out\",\"cursor\":{\"row\":10,\"column\":40,"
            "\"visible\":true},\"drive\":\"A\",\"dir\":\"\\\\\"}\n");
  report.ended = "error";
  report.drive = 0;
  report.dir = "";
  report.error = "cannot read key script \"k.txt\"";
  EXPECT_EQ(ReportJson(report),
            "{\"exit\":255,\"ended\":\"error\",\"cursor\":{\"row\":10,\"column\":40,"
            "\"visible\":true},\"drive\":null,\"dir\":\"\","
            "\"error\":\"cannot read key script \\\"k.txt\\\"\"}\n");
}

TEST(ReportJson, EscapesStrings) {
  struct Case {
    std::string text;
    std::string as_dir;    // code page 437 text
    std::string as_error;  // host UTF-8 text
  };
  const Case cases[] = {
      {"\\A\\B", "\\\\A\\\\B", "\\\\A\\\\B"},
      {"say \"hi\"", "say \\\"hi\\\"", "say \\\"hi\\\""},
      {"a\nb\tc\rd", "a\\nb\\tc\\rd", "a\\nb\\tc\\rd"},
      {std::string("\x01\x1F\x7F\b\f", 5), "\\u0001\\u001f\\u007f\\b\\f",
       "\\u0001\\u001f\\u007f\\b\\f"},
      // 80h is Ç in code page 437; in host text a lone 80h is not UTF-8.
      {"\\\x80"
       "DITION",
       "\\\\ÇDITION", "\\\\\\ufffdDITION"},
      // UTF-8 é as code page 437 bytes is ├⌐; as host text it stays é.
      {"caf\xC3\xA9", "caf├⌐", "café"},
      // Overlong, truncated and surrogate sequences are not UTF-8.
      {"\xC0\xAF|\xE2\x82|\xED\xA0\x80", "└»|Γé|φáÇ",
       "\\ufffd\\ufffd|\\ufffd\\ufffd|\\ufffd\\ufffd\\ufffd"},
      {"\xF0\x9F\x98\x80", "≡ƒÿÇ", "\xF0\x9F\x98\x80"},
  };
  for (const Case& c : cases) {
    RunReport report{0, "exit", 0, 0, true, 'C', c.text, c.text};
    EXPECT_EQ(ReportJson(report),
              R"({"exit":0,"ended":"exit","cursor":{"row":1,"column":1,"visible":true},)"
              R"("drive":"C","dir":")" +
                  c.as_dir + R"(","error":")" + c.as_error + "\"}\n");
  }
}

}  // namespace
}  // namespace frontend
