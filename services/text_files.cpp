/*
 * Loads text files into the shared text buffer and saves line arrays, on top of small DOS file
 * services. Each service passes its work to RunService as a lambda, so a return inside it ends
 * only the lambda and the error stays in the shared state. LoadTextFile opens, measures, checks
 * the room, reads, counts and closes; TakeLines must follow to split and release the buffer.
 * SaveTextFile checks its memory need first, because creating the file already destroys the old
 * contents.
 */
#include "services/text_files.h"

#include <algorithm>
#include <vector>

#include "services/error_state.h"
#include "services/service_frame.h"

namespace services {

namespace {

constexpr int16_t kLastStandardHandle = 4;

uint32_t Figure(const std::function<uint32_t()>& figure) {
  return figure ? figure() : 0;
}

// True when the figure leaves kMemoryReserve bytes beyond need.
bool Leaves(const std::function<uint32_t()>& figure, uint64_t need) {
  // The reserve is added to the need in 64 bits; subtracting it from a small figure would wrap. A
  // need of 1000 takes a figure of at least 2280.
  return uint64_t{Figure(figure)} >= need + kMemoryReserve;
}

pc::Regs Seek(Services& s, int16_t handle, uint8_t origin, uint32_t offset) {
  pc::Regs r{.ax = static_cast<uint16_t>(0x4200 | origin),
             .bx = static_cast<uint16_t>(handle),
             .cx = static_cast<uint16_t>(offset >> 16),
             .dx = static_cast<uint16_t>(offset)};
  CallDos(s, r);
  return r;
}

// Checks a block transfer's count; 0 when it can go ahead.
uint16_t CheckCount(uint32_t count, size_t buffer_bytes) {
  if (count == 0 || count > 0xFFFF || count > buffer_bytes) return kCodeBufferTooSmall;
  return 0;
}

void ReleaseTextBuffer(Services& s) {
  // Swapping with an empty vector gives the storage back, while clear() would keep the capacity.
  std::vector<uint8_t>().swap(s.text_buffer);
}

}  // namespace

void OpenFile(Services& s, std::string_view name, int16_t& handle) {
  // The handle is set from this local after the service, so a failed open yields -1 and not the
  // caller's old value.
  int16_t result = -1;
  RunService(s, [&] {
    if (uint16_t code = ToAsciiz(s, name)) return SetErrorFromDos(s, code);
    pc::Regs r{.ax = 0x3D02, .dx = 0, .ds_host = s.work_buffer.data()};
    CallDos(s, r);
    if (r.carry()) return SetErrorFromDos(s, RefineSharingDenied(s, r.ax));
    result = static_cast<int16_t>(r.ax);
  });
  handle = result;
}

void CreateFile(Services& s, std::string_view name) {
  RunService(s, [&] {
    if (uint16_t code = ToAsciiz(s, name)) return SetErrorFromDos(s, code);
    pc::Regs r{.ax = 0x3C00, .cx = 0x20, .dx = 0, .ds_host = s.work_buffer.data()};
    CallDos(s, r);
    if (r.carry()) return SetErrorFromDos(s, RefineCreateDenied(s, r.ax, s.work_buffer.data()));
    pc::Regs close{.ax = 0x3E00, .bx = r.ax};
    CallDos(s, close);
    if (close.carry()) SetErrorFromDos(s, close.ax);
  });
}

void CloseFile(Services& s, int16_t handle) {
  RunService(s, [&] {
    if (handle >= 0 && handle <= kLastStandardHandle) return SetDosError(s, kBadFileNumber);
    pc::Regs r{.ax = 0x3E00, .bx = static_cast<uint16_t>(handle)};
    CallDos(s, r);
    if (r.carry()) SetErrorFromDos(s, r.ax);
  });
}

int32_t FileSize(Services& s, int16_t handle) {
  int32_t result = -1;
  RunService(s, [&] {
    // A seek by 0 from the current position only reports it. At position 3 of a 10-byte file the
    // three seeks give 3, 10 and 3 again.
    pc::Regs here = Seek(s, handle, 1, 0);
    if (here.carry()) return SetErrorFromDos(s, here.ax);
    pc::Regs end = Seek(s, handle, 2, 0);
    if (end.carry()) return SetErrorFromDos(s, end.ax);
    pc::Regs back = Seek(s, handle, 0, (uint32_t{here.dx} << 16) | here.ax);
    if (back.carry()) return SetErrorFromDos(s, back.ax);
    result = static_cast<int32_t>((uint32_t{end.dx} << 16) | end.ax);
  });
  return result;
}

void ReadBlock(Services& s, int16_t handle, std::span<uint8_t> buffer, uint32_t count) {
  RunService(s, [&] {
    if (uint16_t code = CheckCount(count, buffer.size())) return SetErrorFromDos(s, code);
    pc::Regs r{.ax = 0x3F00,
               .bx = static_cast<uint16_t>(handle),
               .cx = static_cast<uint16_t>(count),
               .dx = 0,
               .ds_host = buffer.data()};
    CallDos(s, r);
    if (r.carry()) return SetErrorFromDos(s, r.ax);
    // DOS sets no carry when a read meets the end of the file; only the smaller count in AX shows
    // it.
    if (r.ax < count) SetErrorFromDos(s, kCodeInputPastEnd);
  });
}

void WriteBlock(Services& s, int16_t handle, std::span<const uint8_t> buffer, uint32_t count) {
  RunService(s, [&] {
    if (uint16_t code = CheckCount(count, buffer.size())) return SetErrorFromDos(s, code);
    // DOS only reads from the buffer of a write.
    pc::Regs r{.ax = 0x4000,
               .bx = static_cast<uint16_t>(handle),
               .cx = static_cast<uint16_t>(count),
               .dx = 0,
               .ds_host = const_cast<uint8_t*>(buffer.data())};
    CallDos(s, r);
    if (r.carry()) return SetErrorFromDos(s, r.ax);
    if (r.ax < count) SetErrorFromDos(s, kCodeDiskFull);
  });
}

uint16_t LoadTextFile(Services& s, std::string_view name) {
  int16_t handle = -1;
  OpenFile(s, name, handle);
  if (DosFailed(s)) return 0;

  uint16_t status = kNoError;
  uint16_t count = 0;
  const int32_t size = FileSize(s, handle);
  // The order decides the error: an empty file gets kOutOfMemory, not kInputPastEnd, when the
  // string storage lacks even the reserve.
  if (DosFailed(s)) {
    status = DosErrorCode(s);
  } else if (size > static_cast<int32_t>(kLargestTextFile) ||
             !Leaves(s.free_string_storage, static_cast<uint64_t>(std::max(size, 0)))) {
    status = kOutOfMemory;
  } else if (size < 1) {
    status = kInputPastEnd;
  } else {
    // Rounds up to whole words: 999 bytes take 500 words, and the spare byte stays 0, which
    // TextEnd drops later.
    const auto words = static_cast<uint32_t>((size + 1) / 2);
    if (!Leaves(s.free_memory, uint64_t{words} * 2)) {
      status = kOutOfStringSpace;
    } else {
      s.text_buffer.assign(size_t{words} * 2, 0);
      ReadBlock(s, handle, s.text_buffer, static_cast<uint32_t>(size));
      status = DosErrorCode(s);
      // Counts only the file's own bytes. For "XY\r" the padding NUL would follow the CR and make
      // the count 2 instead of 1.
      if (status == kNoError)
        count =
            CountLines(std::span<const uint8_t>(s.text_buffer).first(static_cast<size_t>(size)));
    }
  }

  // CloseFile reports through the same error field, so the earlier status was kept aside. It is
  // put back only if the close succeeds; otherwise the close error stands.
  CloseFile(s, handle);
  if (!DosFailed(s)) SetDosError(s, status);
  if (DosFailed(s)) ReleaseTextBuffer(s);
  return count;
}

void TakeLines(Services& s, LineArray& lines) {
  BufferToLines(s, lines);
  // Released even when the array was too small, so a retry with a larger array has to load the
  // file again.
  ReleaseTextBuffer(s);
}

void SaveTextFile(Services& s, std::string_view name, const LineArray& lines) {
  const size_t count = LastUsedLine(lines);
  const uint32_t total = JoinedSize(lines, count);
  const uint32_t words = (total + 1) / 2;
  if (total > kLargestTextFile || (total != 0 && !Leaves(s.free_memory, uint64_t{words} * 2))) {
    return SetDosError(s, kOutOfStringSpace);
  }

  CreateFile(s, name);
  if (DosFailed(s) || total == 0) return;
  int16_t handle = -1;
  OpenFile(s, name, handle);
  if (DosFailed(s)) return;

  std::vector<uint8_t> buffer(size_t{words} * 2, 0);
  JoinLines(lines, buffer, count);
  // Writes total bytes, not the rounded buffer, so an odd-sized text gets no NUL at its end.
  WriteBlock(s, handle, buffer, total);
  const uint16_t status = DosErrorCode(s);
  CloseFile(s, handle);
  if (!DosFailed(s)) SetDosError(s, status);
}

}  // namespace services
