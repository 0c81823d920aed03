#include "frontend/report.h"

#include <cstdint>
#include <string_view>

#include "frontend/screen/screen_dump.h"
#include "world/json_string.h"

namespace frontend {
namespace {

// Code page 437 text as UTF-8: its ASCII half as it stands, the rest as the screen shows it.
std::string Cp437Text(std::string_view text) {
  std::string utf8;
  for (char c : text) {
    auto byte = static_cast<unsigned char>(c);
    if (byte < 0x80) {
      utf8 += c;
    } else {
      utf8 += Cp437ToUtf8(byte);
    }
  }
  return utf8;
}

}  // namespace

std::string ReportJson(const RunReport& report) {
  std::string json = "{\"exit\":" + std::to_string(report.exit) + ",\"ended\":";
  json += world::JsonString(report.ended);
  json += ",\"cursor\":{\"row\":" + std::to_string(report.cursor_row + 1) +
          ",\"column\":" + std::to_string(report.cursor_col + 1) +
          ",\"visible\":" + (report.cursor_visible ? "true" : "false") + "},\"drive\":";
  char drive = report.drive;
  if (drive >= 'a' && drive <= 'z') drive = static_cast<char>(drive - 'a' + 'A');
  if (drive >= 'A' && drive <= 'Z') {
    json += '"';
    json += drive;
    json += '"';
  } else {
    json += "null";
  }
  json += ",\"dir\":";
  json += world::JsonString(Cp437Text(report.dir));
  if (!report.error.empty()) {
    json += ",\"error\":";
    json += world::JsonString(report.error);
  }
  json += "}\n";
  return json;
}

}  // namespace frontend
