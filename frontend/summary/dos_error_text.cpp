#include "frontend/summary/dos_error_text.h"

#include <array>
#include <string_view>
#include <utility>

namespace frontend {

namespace {

constexpr std::array<std::pair<uint16_t, std::string_view>, 20> kDosErrors = {{
    {1, "invalid function"},
    {2, "file not found"},
    {3, "path not found"},
    {4, "too many open files"},
    {5, "access denied"},
    {6, "invalid handle"},
    {7, "memory control blocks destroyed"},
    {8, "not enough memory"},
    {9, "invalid memory block"},
    {10, "bad environment"},
    {11, "bad program format"},
    {12, "invalid access code"},
    {13, "invalid data"},
    {15, "no such drive"},
    {16, "it is the current directory"},
    {17, "not the same device"},
    {18, "no more files"},
    {32, "sharing violation"},
    {33, "lock violation"},
    {80, "file exists"},
}};

constexpr std::array<std::string_view, 16> kDeviceErrors = {
    "disk write-protected", "unknown unit",      "drive not ready", "unknown command",
    "data error (CRC)",     "bad request",       "seek error",      "unknown media type",
    "sector not found",     "out of paper",      "write fault",     "read fault",
    "general failure",      "sharing violation", "lock violation",  "invalid disk change",
};

}  // namespace

std::string DosErrorWords(uint16_t code) {
  for (const auto& [known, words] : kDosErrors) {
    if (known == code) return std::string(words);
  }
  if (code == 82) return "cannot make the directory entry";
  if (code == 83) return "failed on INT 24h";
  if (code >= 19 && code < 19 + kDeviceErrors.size()) return DeviceErrorWords(code - 19);
  return "DOS error " + std::to_string(code);
}

std::string DosErrorText(uint16_t code) {
  std::string words = DosErrorWords(code);
  std::string number = "DOS error " + std::to_string(code);
  return words == number ? number : words + " (" + number + ")";
}

std::string DeviceErrorWords(uint16_t code) {
  if (code < kDeviceErrors.size()) return std::string(kDeviceErrors[code]);
  return "device error " + std::to_string(code);
}

}  // namespace frontend
