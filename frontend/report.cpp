#include "frontend/report.h"

#include <cstdint>
#include <cstdio>
#include <string_view>

#include "frontend/screen/screen_dump.h"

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

// Length of the well-formed UTF-8 sequence at text[pos] (a byte of 80h or above), or 0.
size_t Utf8SequenceLength(std::string_view text, size_t pos) {
  auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  unsigned char lead = byte(pos);
  size_t length = 0;
  uint32_t code_point = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    code_point = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    code_point = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    code_point = lead & 0x07;
  } else {
    return 0;
  }
  if (pos + length > text.size()) return 0;
  for (size_t i = 1; i < length; ++i) {
    if ((byte(pos + i) & 0xC0) != 0x80) return 0;
    code_point = code_point << 6 | (byte(pos + i) & 0x3F);
  }
  constexpr uint32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
  if (code_point < kSmallest[length] || code_point > 0x10FFFF) return 0;
  if (code_point >= 0xD800 && code_point <= 0xDFFF) return 0;  // surrogates
  return length;
}

void AppendHostString(std::string& json, std::string_view text) {
  json += '"';
  for (size_t pos = 0; pos < text.size();) {
    if (static_cast<unsigned char>(text[pos]) < 0x80) {
      AppendAscii(json, text[pos++]);
    } else if (size_t length = Utf8SequenceLength(text, pos)) {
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
