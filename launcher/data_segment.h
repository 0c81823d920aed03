#pragma once

// The launcher's data segment as its assembler lays it out. The image is built at compile time;
// at start the launcher puts it into PC memory at DS:0000, and from then on every text, name,
// buffer and table is read and written there, at its real address.

#include <array>
#include <cstdint>
#include <iterator>
#include <span>
#include <string_view>

#include "common/launcher_switch.h"

namespace launcher {

inline constexpr std::string_view kTooOldText =
    "\r\nQuorvane requires DOS 3.0 or greater to install.\r\n";
inline constexpr std::string_view kLoadingText = "Loading...";
inline constexpr std::string_view kBadShrinkText = "\r\nBad shrink. Try again.\r\n";
inline constexpr std::string_view kErrorPrefixText = "\a\r\n\r\n";
inline constexpr std::string_view kErrorSuffixText =
    " error loading installation program.\r\n"
    "\r\n"
    "Quorvane has not been properly installed.  Please correct the problem\r\n"
    "and try again.  If you cannot resolve the problem, contact technical support.\r\n";

// The DOS error texts, by error number from a range's first number on; nullptr: no text.
struct ErrorTextRange {
  uint16_t first;
  std::span<const char* const> texts;
};

inline constexpr const char* kErrorTexts1[] = {
    "Invalid function number",
    "File not found",
    "Path not found",
    "Too many open files (no handles left)",
    "Access denied",
    "Invalid handle",
    "Memory control blocks destroyed",
    "Insufficient memory",
    "Invalid memory block address",
    "Invalid environment",
    "Invalid format",
    "Invalid access code",
    "Invalid data",
    nullptr,  // 14 is not used by DOS
    "Invalid drive was specified",
    "Attempt to remove the current directory",
    "Not same device",
    "No more files",
    "Disk is write protected",
    "Unknown drive",
    "Drive not ready",
    "Unknown command",
    "Data error (CRC)",
    "Bad request structure length",
    "Seek error",
    "Unknown media type",
    "Sector not found",
    "Printer out of paper",
    "Write fault",
    "Read fault",
    "General failure",
    "Sharing violation",
    "Lock violation",
    "Invalid disk change",
    "FCB unavailable",
    "Sharing buffer overflow",
};
inline constexpr const char* kErrorTexts50[] = {
    "Network request not supported",
    "Remote computer not listening",
    "Duplicate name on network",
    "Network path not found",
    "Network busy",
    "Network device no longer exists",
    "NetBIOS command limit exceeded",
    "Network adapter hardware error",
    "Incorrect response from network",
    "Unexpected network error",
    "Incompatible remote adapter",
    "Print queue full",
    "Queue not full",
    "Print file deleted (not enough space)",
    "Network name deleted",
    "Access denied",
    "Network device type incorrect",
    "Network name not found",
    "Network name limit exceeded",
    "NetBIOS session limit exceeded",
    "Temporarily paused",
    "Network request not accepted",
    "Print or disk redirection is paused",
};
inline constexpr const char* kErrorTexts80[] = {
    "File exists",
    nullptr,  // 81 is not used by DOS
    "Cannot make",
    "Interrupt 24h failure",
    "Out of structures",
    "Already assigned",
    "Invalid password",
    "Invalid parameter",
    "Network write fault",
};
// The DOS error texts of the launcher's reports, as ranges in the order the lookup walks them.
// BuildDataImage lays them out in the data segment as a linked chain (below).
inline constexpr ErrorTextRange ErrorTextTable[] = {
    {1, kErrorTexts1}, {50, kErrorTexts50}, {80, kErrorTexts80}};

static_assert(std::size(kErrorTexts1) == 36 && std::size(kErrorTexts50) == 23 &&
              std::size(kErrorTexts80) == 9);

// Ends the chain of ranges, and stands for "no text" in a range's entries.
inline constexpr uint16_t kNone = 0xFFFF;

// ErrorTextTable in the data segment, each range linked to the next:
//   +0 word  offset of the next range, kNone after the last
//   +2 word  first error number
//   +4 word  number of entries
//   +6 words one text offset per error number (a NUL-terminated text), or kNone
inline constexpr uint16_t kRangeLink = 0, kRangeFirst = 2, kRangeCount = 4, kRangeTexts = 6;

// The 4B00h parameter block, by offset.
inline constexpr uint16_t kExecEnvironment = 0x00, kExecTail = 0x02, kExecFcb1 = 0x06,
                          kExecFcb2 = 0x0A, kExecBlockBytes = 0x0E;

inline constexpr uint16_t kProgramNameField = 81;  // 80 characters and the NUL
// A tail as DOS copies it into PSP:80h: count byte, up to 126 characters, CR.
inline constexpr uint16_t kTailBufferBytes = 128;
inline constexpr uint16_t kMaxTailChars = kTailBufferBytes - 2;
// Where the drive letter goes in "/BMI= " and "/BMR= ".
inline constexpr uint16_t kSwitchLetter = 5;

// Where everything lies in the data segment.
struct DataOffsets {
  uint16_t qvcopy_name = 0, bmoat_name = 0;
  uint16_t launcher_switch = 0, install_switch = 0, remove_switch = 0;
  uint16_t too_old = 0, loading = 0, bad_shrink = 0, error_prefix = 0, error_suffix = 0;
  uint16_t error_text_table = 0;  // the first range
  uint16_t tail_buffer = 0;
  uint16_t exec_block = 0;
  uint16_t stack_copy = 0;  // dword: SP, then SS
  uint16_t stack_sum = 0;   // word: SS + SP of stack_copy
};

inline constexpr uint16_t kDataCapacity = 4096;

struct DataImage {
  std::array<uint8_t, kDataCapacity> bytes{};
  uint16_t size = 0;
  DataOffsets at;

  constexpr uint16_t Reserve(uint16_t n) {
    uint16_t at_offset = size;
    for (uint16_t i = 0; i < n; ++i) bytes[size++] = 0;  // out of range stops the compiler
    return at_offset;
  }
  constexpr uint16_t Text(std::string_view s) {
    uint16_t at_offset = size;
    for (char c : s) bytes[size++] = static_cast<uint8_t>(c);
    bytes[size++] = 0;
    return at_offset;
  }
  constexpr uint16_t Field(std::string_view s, uint16_t width) {
    uint16_t at_offset = Reserve(width);
    for (size_t i = 0; i < s.size(); ++i) bytes[at_offset + i] = static_cast<uint8_t>(s[i]);
    return at_offset;
  }
  constexpr void PutWord(uint16_t offset, uint16_t v) {
    bytes[offset] = static_cast<uint8_t>(v);
    bytes[offset + 1] = static_cast<uint8_t>(v >> 8);
  }
  constexpr uint16_t Word(uint16_t v) {
    uint16_t at_offset = Reserve(2);
    PutWord(at_offset, v);
    return at_offset;
  }
};

constexpr DataImage BuildDataImage() {
  DataImage d;
  d.at.qvcopy_name = d.Field("QVCOPY.EXE", kProgramNameField);
  d.at.bmoat_name = d.Field("BMOAT.EXE", kProgramNameField);
  d.at.launcher_switch = d.Text(common::LauncherSwitch);
  d.at.install_switch = d.Text("/BMI= ");
  d.at.remove_switch = d.Text("/BMR= ");
  d.at.too_old = d.Text(kTooOldText);
  d.at.loading = d.Text(kLoadingText);
  d.at.bad_shrink = d.Text(kBadShrinkText);
  d.at.error_prefix = d.Text(kErrorPrefixText);
  d.at.error_suffix = d.Text(kErrorSuffixText);
  d.Reserve(d.size % 2);
  d.at.tail_buffer = d.Reserve(kTailBufferBytes);
  d.at.exec_block = d.Reserve(kExecBlockBytes);
  d.at.stack_copy = d.Reserve(4);
  d.at.stack_sum = d.Reserve(2);

  uint16_t previous_link = kNone;
  for (const ErrorTextRange& range : ErrorTextTable) {
    uint16_t here = d.Word(kNone);
    if (previous_link == kNone) {
      d.at.error_text_table = here;
    } else {
      d.PutWord(previous_link, here);
    }
    previous_link = here;
    d.Word(range.first);
    d.Word(static_cast<uint16_t>(range.texts.size()));
    uint16_t entries = d.Reserve(static_cast<uint16_t>(range.texts.size() * 2));
    for (size_t i = 0; i < range.texts.size(); ++i) {
      uint16_t entry = static_cast<uint16_t>(entries + i * 2);
      d.PutWord(entry, range.texts[i] ? d.Text(range.texts[i]) : kNone);
    }
  }
  return d;
}

inline constexpr DataImage kDataImage = BuildDataImage();

}  // namespace launcher
