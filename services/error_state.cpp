#include "services/error_state.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace services {

namespace {

// By code 0-33.
constexpr std::array<uint8_t, 34> kNumberForCode = {
    0,  127, 53, 76, 78, 75, 52, 127, 127, 127, 127, 127, 127, 127, 127, 77, 75,
    74, 53,  64, 58, 61, 67, 62, 80,  81,  82,  83,  84,  73,  85,  86,  87, 127};

// By device error code 0-13.
constexpr std::array<uint8_t, 14> kNumberForDeviceCode = {70, 68, 71, 57, 57, 57, 57,
                                                          72, 57, 27, 25, 57, 57, 127};

struct ErrorText {
  uint8_t number;
  std::string_view text;
};

constexpr ErrorText kErrorTexts[] = {
    {7, "Out of string space"},    {14, "Out of memory"},
    {25, "Device fault"},          {27, "Out of paper"},
    {52, "Bad file number"},       {53, "File not found"},
    {57, "Device I/O error"},      {58, "File already exists"},
    {61, "Disk is full"},          {62, "Input past end"},
    {64, "Bad filename"},          {67, "Directory is full"},
    {68, "Device unavailable"},    {70, "Write protect violation"},
    {71, "Drive not ready"},       {72, "Disk media error"},
    {73, "Network not installed"}, {74, "Rename across disks"},
    {75, "Access denied"},         {76, "Path not found"},
    {77, "Invalid drive spec"},    {78, "Too many handles"},
    {79, "Bad FAT image"},         {80, "Invalid time data"},
    {81, "Invalid date data"},     {82, "Invalid parameter"},
    {83, "Buffer too small"},      {84, "Current directory renamed"},
    {85, "Locking conflict"},      {86, "Sharing conflict"},
    {87, "Read-only conflict"},    {100, "Insufficient number of elements"},
};

constexpr size_t RunBytes() {
  size_t n = 0;
  for (const auto& e : kErrorTexts) n += 2 + e.text.size();
  return n;
}

// The texts as one run of entries: the negated number in one byte, the text's length in one
// byte, the text.
constexpr std::array<uint8_t, RunBytes()> BuildRun() {
  std::array<uint8_t, RunBytes()> run{};
  size_t at = 0;
  for (const auto& e : kErrorTexts) {
    run[at++] = static_cast<uint8_t>(256 - e.number);
    run[at++] = static_cast<uint8_t>(e.text.size());
    for (char c : e.text) run[at++] = static_cast<uint8_t>(c);
  }
  return run;
}

constexpr auto kErrorTextRun = BuildRun();
constexpr std::string_view kUndefinedText = "Undefined error";

}  // namespace

uint16_t ErrorNumberForCode(uint16_t code) {
  return kNumberForCode[std::min<uint16_t>(code, 33)];
}

uint16_t ErrorNumberForDeviceCode(uint16_t device_code) {
  return kNumberForDeviceCode[std::min<uint16_t>(device_code, 13)];
}

void SetErrorFromDos(Services& s, uint16_t code) {
  s.service_error = ErrorNumberForCode(code);
}

int16_t DosFailed(const Services& s) {
  return s.service_error != 0 ? -1 : 0;
}

uint16_t DosErrorCode(const Services& s) {
  return s.service_error;
}

void SetDosError(Services& s, uint16_t number) {
  s.service_error = number;
}

std::string DosErrorText(Services& s, int number) {
  if (number < 0 || number >= 128) number = kUndefinedError;
  const auto key = static_cast<uint8_t>(256 - number);
  std::string_view text = kUndefinedText;
  // Entry by entry, so that a text byte can never be taken for a number.
  for (size_t at = 0; at + 1 < kErrorTextRun.size(); at += 2 + kErrorTextRun[at + 1]) {
    if (kErrorTextRun[at] == key) {
      text = {reinterpret_cast<const char*>(&kErrorTextRun[at + 2]), kErrorTextRun[at + 1]};
      break;
    }
  }
  std::copy(text.begin(), text.end(), s.work_buffer.begin());
  return std::string(reinterpret_cast<const char*>(s.work_buffer.data()), text.size());
}

}  // namespace services
