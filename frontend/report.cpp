#include "frontend/report.h"

#include <cstdint>
#include <cstdio>
#include <string_view>

#include "frontend/screen/screen_dump.h"
#include "world/utf8.h"

namespace frontend {
namespace {

// Appends the JSON escape of an ASCII byte that cannot stand for itself in a string, or the byte.
void AppendAscii(std::string& json, char c) {
  switch (c) {
    case '"':
      json += "\\\"";
      return;
    case '\\':
      json += "\\\\";
      return;
    case '\b':
      json += "\\b";
      return;
    case '\f':
      json += "\\f";
      return;
    case '\n':
      json += "\\n";
      return;
    case '\r':
      json += "\\r";
      return;
    case '\t':
      json += "\\t";
      return;
    default:
      break;
  }
  auto byte = static_cast<unsigned char>(c);
  if (byte < 0x20 || byte == 0x7F) {
    char escape[8];
    std::snprintf(escape, sizeof escape, "\\u%04x", byte);
    json += escape;
  } else {
    json += c;
  }
}

void AppendHostString(std::string& json, std::string_view text) {
  json += '"';
  for (size_t pos = 0; pos < text.size();) {
    if (static_cast<unsigned char>(text[pos]) < 0x80) {
      AppendAscii(json, text[pos++]);
    } else if (size_t length = world::DecodeUtf8(text.substr(pos)).length) {
      json += text.substr(pos, length);
      pos += length;
    } else {
      json += "\\ufffd";
      ++pos;
    }
  }
  json += '"';
}

void AppendCp437String(std::string& json, std::string_view text) {
  json += '"';
  for (char c : text) {
    auto byte = static_cast<unsigned char>(c);
    if (byte < 0x80) {
      AppendAscii(json, c);
    } else {
      json += Cp437ToUtf8(byte);
    }
  }
  json += '"';
}

}  // namespace

std::string ReportJson(const RunReport& report) {
  std::string json = "{\"exit\":" + std::to_string(report.exit) + ",\"ended\":";
  AppendHostString(json, report.ended);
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
  AppendCp437String(json, report.dir);
  if (!report.error.empty()) {
    json += ",\"error\":";
    AppendHostString(json, report.error);
  }
  json += "}\n";
  return json;
}

}  // namespace frontend
