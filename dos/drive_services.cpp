#include "dos/drive_services.h"

#include <algorithm>
#include <limits>
#include <optional>

#include "dos/error_state.h"
#include "dos/service_frame.h"
#include "pc/dos_call.h"

namespace dos {

namespace {

constexpr std::string_view kScratchName = "LIKE-WOW.MAN";

uint8_t UpperCode(std::string_view drive) {
  auto c = static_cast<uint8_t>(drive.front());
  return c >= 97 ? static_cast<uint8_t>(c - 32) : c;
}

uint8_t DosCurrentDrive(Services& s) {
  return pc::DosCall(s.machine, {.ax = 0x1900}).al();
}

void SelectDisk(Services& s, uint8_t drive) {
  pc::DosCall(s.machine, {.ax = 0x0E00, .dx = drive});
}

// 47h into WorkBuffer from offset `at`; the carry flag tells failure.
pc::Regs GetCurrentDirectory(Services& s, std::string_view drive, size_t at) {
  pc::Regs r{
      .ax = 0x4700, .dx = DataDriveNumber(drive), .si = 0, .ds_host = s.work_buffer.data() + at};
  CallDos(s, r);
  return r;
}

enum class Clusters { kFree, kTotal };

uint32_t DiskBytes(Services& s, std::string_view drive, Clusters which) {
  uint32_t result = 0;
  RunService(s, [&] {
    pc::Regs r{.ax = 0x3600, .dx = DataDriveNumber(drive)};
    CallDos(s, r);
    if ((r.ax & 0x8000) != 0) return SetErrorFromDos(s, kCodeInvalidDrive);
    const uint64_t clusters = which == Clusters::kFree ? r.bx : r.dx;
    const uint64_t bytes = uint64_t{r.ax} * clusters * r.cx;
    // Never wraps: a drive larger than 4 GB reports the largest figure.
    result = static_cast<uint32_t>(std::min<uint64_t>(bytes, std::numeric_limits<uint32_t>::max()));
  });
  return result;
}

}  // namespace

uint8_t DataDriveNumber(std::string_view drive) {
  if (drive.empty()) return 0;
  return static_cast<uint8_t>(UpperCode(drive) - 64);
}

uint8_t SelectDriveNumber(std::string_view drive) {
  return static_cast<uint8_t>(UpperCode(drive) - 65);
}

int16_t CurrentDrive(Services& s) {
  SetErrorFromDos(s, 0);
  return static_cast<int16_t>(65 + DosCurrentDrive(s));
}

int16_t DriveValid(Services& s, std::string_view drive) {
  SetErrorFromDos(s, 0);
  const uint8_t noted = DosCurrentDrive(s);
  if (drive.empty()) return 0;
  const uint8_t wanted = SelectDriveNumber(drive);
  SelectDisk(s, wanted);
  const bool became_current = DosCurrentDrive(s) == wanted;
  SelectDisk(s, noted);
  return became_current ? -1 : 0;
}

void ChangeDrive(Services& s, std::string_view drive) {
  SetErrorFromDos(s, 0);
  if (drive.empty()) return SetErrorFromDos(s, kCodeInvalidParameter);
  const uint8_t wanted = SelectDriveNumber(drive);
  SelectDisk(s, wanted);
  if (DosCurrentDrive(s) != wanted) SetErrorFromDos(s, kCodeInvalidDrive);
}

std::string CurrentDirectory(Services& s, std::string_view drive) {
  std::string result;
  RunService(s, [&] {
    s.work_buffer[0] = '\\';
    pc::Regs r = GetCurrentDirectory(s, drive, 1);
    if (r.carry()) return SetErrorFromDos(s, r.ax);
    // DOS gives at most 64 bytes with its NUL; the backslash comes on top.
    const auto* text = s.work_buffer.data();
    const size_t n = std::find(text, text + 65, 0) - text;
    result.assign(reinterpret_cast<const char*>(text), n);
  });
  return result;
}

int16_t DriveReady(Services& s, std::string_view drive) {
  int16_t result = 0;
  RunService(s, [&] {
    pc::Regs r = GetCurrentDirectory(s, drive, 0);
    if (r.carry()) return SetErrorFromDos(s, r.ax);
    result = -1;
  });
  return result;
}

uint32_t DiskFree(Services& s, std::string_view drive) {
  return DiskBytes(s, drive, Clusters::kFree);
}

uint32_t DiskSize(Services& s, std::string_view drive) {
  return DiskBytes(s, drive, Clusters::kTotal);
}

int16_t DriveWritable(Services& s, std::string_view drive) {
  auto& name = s.work_buffer;
  bool created = false;
  int handle = -1;  // open scratch file, -1 when none

  auto create = [&] {
    size_t n = 0;
    if (!drive.empty()) {
      name[n++] = static_cast<uint8_t>(drive.front());
      name[n++] = ':';
    }
    std::copy(kScratchName.begin(), kScratchName.end(), name.begin() + static_cast<long>(n));
    name[n + kScratchName.size()] = 0;
    pc::Regs r{.ax = 0x3C00, .cx = 0x20, .dx = 0, .ds_host = name.data()};
    CallDos(s, r);
    if (r.carry()) {
      uint16_t code = RefineCreateDenied(s, r.ax, name.data());
      if (code == kCodePathNotFound) code = kCodeInvalidDrive;
      return SetErrorFromDos(s, code);
    }
    created = true;
    handle = r.ax;
  };

  // Close and delete, whose results do not count, are also the way out after a critical error,
  // so that the scratch file is not left behind when a critical error strikes after the create.
  auto close_and_delete = [&] {
    if (handle >= 0) {
      pc::Regs close{.ax = 0x3E00, .bx = static_cast<uint16_t>(handle)};
      handle = -1;
      CallDos(s, close);
    }
    if (created) {
      created = false;
      pc::Regs erase{.ax = 0x4100, .dx = 0, .ds_host = name.data()};
      CallDos(s, erase);
    }
  };

  RunService(s, create, close_and_delete);
  return DosFailed(s) ? 0 : -1;
}

}  // namespace dos
