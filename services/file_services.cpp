#include "services/file_services.h"

#include <algorithm>
#include <array>
#include <optional>

#include "services/error_state.h"
#include "services/service_frame.h"

namespace services {

namespace {

constexpr uint8_t kFileSearchMask = 0x27;  // read-only, hidden, system, archive
constexpr uint8_t kDirectoryAttribute = 0x10;
constexpr uint16_t kRead = 0x00;
constexpr uint16_t kReadDenyWrite = 0x20;

bool IsNoMatch(uint16_t code) {
  return code == kCodeFileNotFound || code == kCodeNoMoreFiles;
}

// A search that fails gives "file not found" or "no more files" in AX whatever stopped it (DOS
// narrows a refused search to 18); on DOS 3 and later the extended error tells a search that
// found nothing from one the drive refused. 0 for no match, else the failure's code.
uint16_t SearchFailure(Services& s, uint16_t code) {
  if (!IsNoMatch(code) || s.dos_major < 3) return IsNoMatch(code) ? 0 : code;
  pc::Regs r{.ax = 0x5900, .bx = 0};
  CallDos(s, r);
  return IsNoMatch(r.ax) ? 0 : r.ax;
}

// Makes FindRecord the disk transfer area and starts a search for the name in WorkBuffer.
pc::Regs FindFirst(Services& s, uint8_t mask) {
  pc::Regs dta{.ax = 0x1A00, .dx = 0, .ds_host = s.find_record.data()};
  CallDos(s, dta);
  pc::Regs r{.ax = 0x4E00, .cx = mask, .dx = 0, .ds_host = s.work_buffer.data()};
  CallDos(s, r);
  return r;
}

pc::Regs FindNext(Services& s) {
  pc::Regs r{.ax = 0x4F00};
  CallDos(s, r);
  return r;
}

// A directory with no other attribute bit that is not "." or "..".
bool IsPlainDirectory(const Services& s) {
  return s.find_record[kFindAttributeOffset] == kDirectoryAttribute &&
         s.find_record[kFindNameOffset] != '.';
}

std::string FoundName(const Services& s) {
  const uint8_t* name = &s.find_record[kFindNameOffset];
  size_t n = 0;
  while (n < kFindNameBytes && name[n] != 0) ++n;
  return std::string(reinterpret_cast<const char*>(name), n);
}

// Counts the matches of a search; selected decides which entries count.
template <typename Select>
int16_t CountMatches(Services& s, std::string_view name, uint8_t mask, Select selected) {
  int16_t result = 0;
  RunService(s, [&] {
    if (uint16_t code = ToAsciiz(s, name)) return SetErrorFromDos(s, code);
    int16_t count = 0;
    pc::Regs r = FindFirst(s, mask);
    while (!r.carry()) {
      if (selected()) ++count;
      r = FindNext(s);
    }
    if (uint16_t code = SearchFailure(s, r.ax)) return SetErrorFromDos(s, code);
    result = count;
  });
  return result;
}

}  // namespace

int16_t FileExists(Services& s, std::string_view name) {
  int16_t result = 0;
  RunService(s, [&] {
    if (uint16_t code = ToAsciiz(s, name)) return SetErrorFromDos(s, code);
    pc::Regs r = FindFirst(s, kFileSearchMask);
    if (!r.carry()) {
      result = -1;
    } else if (uint16_t code = SearchFailure(s, r.ax)) {
      SetErrorFromDos(s, code);
    }
  });
  return result;
}

uint32_t FoundFileSize(const Services& s) {
  uint32_t size = 0;
  for (size_t i = 0; i < 4; ++i) size |= uint32_t{s.find_record[kFindSizeOffset + i]} << (8 * i);
  return size;
}

int16_t FileCount(Services& s, std::string_view name) {
  return CountMatches(s, name, kFileSearchMask, [] { return true; });
}

int16_t DirCount(Services& s, std::string_view pattern) {
  return CountMatches(s, pattern, kDirectoryAttribute, [&s] { return IsPlainDirectory(s); });
}

void ReadDirNames(Services& s, std::string_view pattern, std::span<std::string> fields) {
  RunService(s, [&] {
    if (uint16_t code = ToAsciiz(s, pattern)) return SetErrorFromDos(s, code);
    size_t written = 0;
    pc::Regs r = FindFirst(s, kDirectoryAttribute);
    if (r.carry()) return SetErrorFromDos(s, r.ax);
    while (!r.carry() && written < fields.size()) {
      if (IsPlainDirectory(s)) {
        std::string field = FoundName(s);
        field.resize(kDirNameField, ' ');
        fields[written++] = std::move(field);
      }
      if (written < fields.size()) r = FindNext(s);
    }
    if (written == 0) SetErrorFromDos(s, kCodeFileNotFound);
  });
}

void MakeDirectory(Services& s, std::string_view path) {
  RunService(s, [&] {
    if (uint16_t code = ToAsciiz(s, path)) return SetErrorFromDos(s, code);
    pc::Regs r{.ax = 0x3900, .dx = 0, .ds_host = s.work_buffer.data()};
    CallDos(s, r);
    if (r.carry()) SetErrorFromDos(s, RefineCreateDenied(s, r.ax, s.work_buffer.data()));
  });
}

void ChangeDirectory(Services& s, std::string_view path) {
  RunService(s, [&] {
    if (uint16_t code = ToAsciiz(s, path)) return SetErrorFromDos(s, code);
    pc::Regs r{.ax = 0x3B00, .dx = 0, .ds_host = s.work_buffer.data()};
    CallDos(s, r);
    if (r.carry()) SetErrorFromDos(s, r.ax);
  });
}

void RenameFile(Services& s, std::string_view from, std::string_view to) {
  RunService(s, [&] {
    std::array<uint8_t, kWorkBufferBytes> new_name{};
    if (uint16_t code = ToAsciiz(s, from)) return SetErrorFromDos(s, code);
    if (uint16_t code = ToAsciiz(to, new_name.data())) return SetErrorFromDos(s, code);
    pc::Regs r{.ax = 0x5600,
               .dx = 0,
               .di = 0,
               .ds_host = s.work_buffer.data(),
               .es_host = new_name.data()};
    CallDos(s, r);
    if (r.carry()) SetErrorFromDos(s, r.ax);
  });
}

int16_t FileAttributes(Services& s, std::string_view name) {
  int16_t result = -1;
  RunService(s, [&] {
    if (uint16_t code = ToAsciiz(s, name)) return SetErrorFromDos(s, code);
    pc::Regs r{.ax = 0x4300, .dx = 0, .ds_host = s.work_buffer.data()};
    CallDos(s, r);
    if (!r.carry()) {
      result = static_cast<int16_t>(r.cx & 0xFF);
    } else if (r.ax != kCodeFileNotFound) {
      SetErrorFromDos(s, r.ax);
    }
  });
  return result;
}

int16_t FileFound(Services& s, std::string_view name) {
  const int16_t found = FileExists(s, name);
  if (found != 0 || DosFailed(s)) return found;
  const int16_t attributes = FileAttributes(s, name);
  return attributes >= 0 && (attributes & kDirectoryAttribute) == 0 ? -1 : 0;
}

void CopyFile(Services& s, std::string_view source, std::string_view destination,
              std::string& buffer, int16_t& status) {
  int16_t stage = kCopyBufferStage;
  std::optional<uint16_t> source_handle, destination_handle;
  uint8_t* bytes = reinterpret_cast<uint8_t*>(buffer.data());
  const auto chunk = static_cast<uint16_t>(std::min<size_t>(buffer.size(), 0xFFFF));

  auto copy = [&] {
    if (buffer.size() <= 64) return SetErrorFromDos(s, kCodeBufferTooSmall);

    stage = kCopySourceStage;
    if (uint16_t code = ToAsciiz(source, bytes)) return SetErrorFromDos(s, code);
    // Denying others write access makes DOS refuse a destination that is the source itself,
    // which the create would otherwise empty before a byte is read.
    const uint16_t mode = s.dos_major >= 3 ? kReadDenyWrite : kRead;
    pc::Regs open{.ax = static_cast<uint16_t>(0x3D00 | mode), .dx = 0, .ds_host = bytes};
    CallDos(s, open);
    if (open.carry()) return SetErrorFromDos(s, RefineSharingDenied(s, open.ax));
    source_handle = open.ax;
    pc::Regs stamp{.ax = 0x5700, .bx = *source_handle};
    CallDos(s, stamp);
    if (stamp.carry()) return SetErrorFromDos(s, stamp.ax);

    stage = kCopyDestinationStage;
    if (uint16_t code = ToAsciiz(destination, bytes)) return SetErrorFromDos(s, code);
    pc::Regs create{.ax = 0x3C00, .cx = 0, .dx = 0, .ds_host = bytes};
    CallDos(s, create);
    if (create.carry()) return SetErrorFromDos(s, RefineCreateDenied(s, create.ax, bytes));
    destination_handle = create.ax;

    for (;;) {
      pc::Regs read{.ax = 0x3F00, .bx = *source_handle, .cx = chunk, .dx = 0, .ds_host = bytes};
      CallDos(s, read);
      if (read.carry()) return SetErrorFromDos(s, read.ax);
      if (read.ax == 0) break;
      pc::Regs write{
          .ax = 0x4000, .bx = *destination_handle, .cx = read.ax, .dx = 0, .ds_host = bytes};
      CallDos(s, write);
      if (write.carry() || write.ax < read.ax) {
        stage = kCopyShortWriteStage;
        return SetErrorFromDos(s, kCodeDiskFull);
      }
    }

    pc::Regs restamp{.ax = 0x5701, .bx = *destination_handle, .cx = stamp.cx, .dx = stamp.dx};
    CallDos(s, restamp);
    if (restamp.carry()) SetErrorFromDos(s, restamp.ax);
  };

  // Also the resume point. Each handle is marked closed before its close, so that a critical
  // error here, which enters the clean-up again, closes nothing twice.
  auto clean_up = [&] {
    if (!source_handle) return;
    if (destination_handle) {
      pc::Regs close{.ax = 0x3E00, .bx = *destination_handle};
      destination_handle.reset();
      CallDos(s, close);
      if (stage == kCopyShortWriteStage) {
        stage = kCopyDestinationStage;
        ToAsciiz(destination, bytes);
        pc::Regs erase{.ax = 0x4100, .dx = 0, .ds_host = bytes};
        CallDos(s, erase);
      }
    }
    pc::Regs close{.ax = 0x3E00, .bx = *source_handle};
    source_handle.reset();
    CallDos(s, close);
  };

  RunService(s, copy, clean_up);
  status = stage;
}

}  // namespace services
