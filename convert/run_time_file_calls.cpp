/*
 * Each call loads a register set, passes it to pc::DosCall and turns the carry flag and AX into 0
 * or a DOS error code. Read and Write split large buffers into several DOS calls, and Length is
 * built from three Seeks. A short transfer is not an error at this level; ReadExactly and
 * WriteExactly turn it into a failure.
 */
#include "convert/run_time_file_calls.h"

#include <algorithm>
#include <array>

#include "pc/dos_call.h"
#include "pc/machine.h"
#include "pc/regs.h"

namespace convert {
namespace {

constexpr std::size_t kMaxPathChars = 127;
constexpr std::size_t kMaxTransferBytes = 0xFFFF;
constexpr uint8_t kReadOnlyDenyNone = 0x40;
constexpr uint16_t kNormalFile = 0;

// A path as DS:DX (or ES:DI) wants it: the characters up to a NUL, at most DOS's 127.
pc::AsciizName Asciiz(std::string_view path) {
  // Without a NUL, find gives npos, the largest size_t, so the path's length or 127 decides.
  return pc::AsciizName(path.substr(0, std::min({path.size(), path.find('\0'), kMaxPathChars})));
}

// A failed call whose AX says 0 still failed: it is reported as an invalid function.
uint16_t Result(const pc::Regs& r) {
  if (!r.carry()) return 0;
  return r.ax != 0 ? r.ax : uint16_t{1};
}

}  // namespace

uint16_t RunTimeFileCalls::OpenForReading(std::string_view path, uint16_t& handle) {
  pc::AsciizName name = Asciiz(path);
  pc::Regs r;
  r.ax = 0x3D00 | kReadOnlyDenyNone;
  r.ds_host = name.data();
  r = pc::DosCall(machine_, r);
  // On failure AX is an error code, so the caller's handle keeps its old value.
  if (!r.carry()) handle = r.ax;
  return Result(r);
}

uint16_t RunTimeFileCalls::Create(std::string_view path, uint16_t& handle) {
  pc::AsciizName name = Asciiz(path);
  pc::Regs r;
  // Function 3Ch empties an existing file of this name instead of failing.
  r.ax = 0x3C00;
  r.cx = kNormalFile;
  r.ds_host = name.data();
  r = pc::DosCall(machine_, r);
  if (!r.carry()) handle = r.ax;
  return Result(r);
}

uint16_t RunTimeFileCalls::Read(uint16_t handle, std::span<uint8_t> buffer, std::size_t& done) {
  done = 0;
  while (done < buffer.size()) {
    // CX holds 16 bits, so 70000 bytes go as 65535 and then 4465.
    const std::span<uint8_t> part =
        buffer.subspan(done, std::min(buffer.size() - done, kMaxTransferBytes));
    pc::Regs r;
    r.ax = 0x3F00;
    r.bx = handle;
    r.cx = static_cast<uint16_t>(part.size());
    r.ds_host = part.data();
    r = pc::DosCall(machine_, r);
    if (r.carry()) return Result(r);
    done += std::min<std::size_t>(r.ax, part.size());
    // Fewer bytes than asked for means the end of the file. The result is still 0, and only done
    // shows the shortfall.
    if (r.ax < part.size()) break;
  }
  return 0;
}

uint16_t RunTimeFileCalls::Write(uint16_t handle, std::span<const uint8_t> bytes,
                                 std::size_t& done) {
  done = 0;
  // An empty span makes no DOS call; a write with CX = 0 would cut or extend the file at its
  // current position.
  while (done < bytes.size()) {
    const std::span<const uint8_t> part =
        bytes.subspan(done, std::min(bytes.size() - done, kMaxTransferBytes));
    pc::Regs r;
    r.ax = 0x4000;
    r.bx = handle;
    r.cx = static_cast<uint16_t>(part.size());
    // DOS only reads the buffer of a write.
    r.ds_host = const_cast<uint8_t*>(part.data());
    r = pc::DosCall(machine_, r);
    if (r.carry()) return Result(r);
    done += std::min<std::size_t>(r.ax, part.size());
    // A full disk shows as a short count without carry, so this also returns 0 with done below the
    // size.
    if (r.ax < part.size()) break;
  }
  return 0;
}

uint16_t RunTimeFileCalls::Seek(uint16_t handle, uint8_t origin, int32_t offset,
                                uint32_t& position) {
  pc::Regs r;
  r.ax = static_cast<uint16_t>(0x4200 | origin);
  r.bx = handle;
  // The unsigned form keeps the bits of a negative offset: -2 becomes FFFFFFFEh, sent as CX =
  // FFFFh and DX = FFFEh.
  const auto raw = static_cast<uint32_t>(offset);
  r.cx = static_cast<uint16_t>(raw >> 16);
  r.dx = static_cast<uint16_t>(raw);
  r = pc::DosCall(machine_, r);
  if (!r.carry()) position = (uint32_t{r.dx} << 16) | r.ax;
  return Result(r);
}

uint16_t RunTimeFileCalls::Length(uint16_t handle, uint32_t& length_bytes) {
  uint32_t here = 0;
  // Moving by 0 from the current position only reports it, so that the last Seek can restore it
  // after the move to the end gave the length.
  if (const uint16_t error = Seek(handle, 1, 0, here)) return error;
  if (const uint16_t error = Seek(handle, 2, 0, length_bytes)) return error;
  uint32_t back = 0;
  return Seek(handle, 0, static_cast<int32_t>(here), back);
}

uint16_t RunTimeFileCalls::Close(uint16_t handle) {
  pc::Regs r;
  r.ax = 0x3E00;
  r.bx = handle;
  r = pc::DosCall(machine_, r);
  return Result(r);
}

uint16_t RunTimeFileCalls::Delete(std::string_view path) {
  pc::AsciizName name = Asciiz(path);
  pc::Regs r;
  r.ax = 0x4100;
  r.ds_host = name.data();
  r = pc::DosCall(machine_, r);
  return Result(r);
}

uint16_t RunTimeFileCalls::Rename(std::string_view from, std::string_view to) {
  // The registers hold bare pointers, so both names must stay alive until the call returns.
  pc::AsciizName old_name = Asciiz(from);
  pc::AsciizName new_name = Asciiz(to);
  pc::Regs r;
  r.ax = 0x5600;
  r.ds_host = old_name.data();
  r.es_host = new_name.data();
  r = pc::DosCall(machine_, r);
  return Result(r);
}

uint16_t RunTimeFileCalls::Attributes(std::string_view path, uint16_t& attributes) {
  pc::AsciizName name = Asciiz(path);
  pc::Regs r;
  // AL = 0 reads the attributes into CX; AL = 1 would set them.
  r.ax = 0x4300;
  r.ds_host = name.data();
  r = pc::DosCall(machine_, r);
  if (!r.carry()) attributes = r.cx;
  return Result(r);
}

bool ReadExactly(RunTimeFileCalls& files, uint16_t handle, std::span<uint8_t> buffer) {
  std::size_t done = 0;
  // An empty buffer succeeds without a DOS call, since done and size are both 0.
  return files.Read(handle, buffer, done) == 0 && done == buffer.size();
}

bool WriteExactly(RunTimeFileCalls& files, uint16_t handle, std::span<const uint8_t> bytes) {
  std::size_t done = 0;
  return files.Write(handle, bytes, done) == 0 && done == bytes.size();
}

}  // namespace convert
