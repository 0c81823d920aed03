#include "world/json_string.h"

#include <cstdio>

#include "world/utf8.h"

namespace world {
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

}  // namespace

std::string JsonString(std::string_view text) {
  std::string json = "\"";
  for (size_t pos = 0; pos < text.size();) {
    if (static_cast<unsigned char>(text[pos]) < 0x80) {
      AppendAscii(json, text[pos++]);
    } else if (size_t length = DecodeUtf8(text.substr(pos)).length) {
      json += text.substr(pos, length);
      pos += length;
    } else {
      json += "\\ufffd";
      ++pos;
    }
  }
  return json + "\"";
}

}  // namespace world
