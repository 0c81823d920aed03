#include "services/drive_services.h"

#include <algorithm>
#include <limits>
#include <optional>
#include <string>

#include "pc/dos_call.h"
#include "services/error_state.h"
#include "services/service_frame.h"

namespace services {

namespace {

// The scratch file of DriveWritable is LIKE-WOW.MAN; when a file of that name is there,
// LIKE-WOW.M00 to M99.
constexpr std::string_view kScratchBase = "LIKE-WOW.";
constexpr std::string_view kScratchExtension = "MAN";
constexpr int kScratchAlternatives = 100;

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

  // The scratch name with this extension in WorkBuffer, in the drive's current directory.
  auto put_name = [&](std::string_view extension) {
    std::string text;
    if (!drive.empty()) text = {drive.front(), ':'};
    text.append(kScratchBase).append(extension);
    std::copy(text.begin(), text.end(), name.begin());
    name[text.size()] = 0;
  };
  // A name that no entry has: the seed's own, else LIKE-WOW.M00 to M99, so that a file of the
  // user's is never emptied or erased. An entry of the seed's name that the create could not
  // replace anyway (read-only, hidden, system, a directory) gives the create's refusal, refined
  // as RefineCreateDenied does: a read-only LIKE-WOW.MAN is a Read-only conflict. 0 when a name
  // is in WorkBuffer, else the code.
  auto pick_free_name = [&]() -> uint16_t {
    for (int i = -1; i < kScratchAlternatives; ++i) {
      if (i < 0) {
        put_name(kScratchExtension);
      } else {
        const char extension[] = {'M', static_cast<char>('0' + i / 10),
                                  static_cast<char>('0' + i % 10)};
        put_name(std::string_view(extension, sizeof extension));
      }
      pc::Regs r{.ax = 0x4300, .dx = 0, .ds_host = name.data()};
      CallDos(s, r);
      // A name DOS cannot find is free, or names a drive or path that the create will report.
      if (r.carry()) return 0;
      if (i >= 0) continue;
      if (uint16_t refusal = CreateRefusal(r.cx)) return refusal;
    }
    return kCodeFileExists;
  };

  auto create = [&] {
    if (uint16_t code = pick_free_name()) return SetErrorFromDos(s, code);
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

  // Close and delete are also the way out after a critical error, so that the scratch file is
  // not left behind when a critical error strikes after the create. A drive that refuses to
  // delete the file cannot have files removed from it: that is a failure.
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
      if (erase.carry() && !DosFailed(s)) SetErrorFromDos(s, erase.ax);
    }
  };

  RunService(s, create, close_and_delete);
  return DosFailed(s) ? 0 : -1;
}

}  // namespace services
