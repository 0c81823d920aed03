#include "frontend/report.h"

#include "frontend/screen/screen_dump.h"
#include "world/json_string.h"

namespace frontend {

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
  json += world::JsonString(Cp437TextToUtf8(report.dir));
  if (!report.error.empty()) {
    json += ",\"error\":";
    json += world::JsonString(report.error);
  }
  json += "}\n";
  return json;
}

}  // namespace frontend
