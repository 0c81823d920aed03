/*
 * Dispatch works in two passes: the first fetches the DS:DX name for the functions that take one
 * and refuses overlong names, the second carries out the function or returns false for one it does
 * not serve. Opens and creates meet in OpenHandle, which turns a disk file or a character device
 * into a kernel handle. Device errors travel the other way, from the file system through Raise to
 * the kernel, whose answer goes back down.
 */
#include "pc/dosfs/dos_file_calls.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include "pc/dosfs/dos_file.h"
#include "pc/dosfs/share_modes.h"
#include "pc/kernel/devices.h"
#include "pc/kernel/kernel.h"
#include "pc/machine.h"

namespace pc {

namespace {

// DOS functions take ASCIIZ names of up to 127 characters.
constexpr size_t kMaxPathText = 127;
// Counts the closing NUL, so 47h stores at most 63 characters.
constexpr size_t kCurrentDirectoryBuffer = 64;

// IOCTL device information words of the character devices.
uint16_t DeviceInfoOf(DosDevice device) {
  // Each word has bit 7 set, which DosFile::DeviceInfo leaves clear for disk files. OpenHandle
  // sends kCon to the console device instead of here.
  switch (device) {
    case DosDevice::kNul:
      return 0x8084;
    case DosDevice::kClock:
      return 0x8088;
    case DosDevice::kPrn:
    case DosDevice::kLpt1:
    case DosDevice::kLpt2:
    case DosDevice::kLpt3:
      return 0x80A0;
    default:
      return 0x80C0;
  }
}

}  // namespace

DosFileCalls* DosFileCalls::Install(Machine& machine, DriveTable drives, uint8_t current) {
  auto calls = std::make_unique<DosFileCalls>(machine, std::move(drives));
  // Taken before the move into the kernel, which empties calls.
  DosFileCalls* raw = calls.get();
  raw->file_system().SelectDisk(current);
  KernelOf(machine).SetDriveLayer(std::move(calls));
  return raw;
}

// fs_ works on drives_ and calls back into Raise, which uses kernel_, so both must stay declared
// ahead of fs_ in the class.
DosFileCalls::DosFileCalls(Machine& machine, DriveTable drives)
    : machine_(machine),
      kernel_(KernelOf(machine)),
      drives_(std::move(drives)),
      fs_(
          drives_, *this,
          [&machine] {
            // Evaluated at each request, so stamps follow the machine's clock.
            return DosStamp{machine.clock().DosDate(), machine.clock().DosTime()};
          },
          [&machine](const std::string& line) { machine.log().Add(line); }) {}

CriticalAnswer DosFileCalls::Raise(const CriticalError& error) {
  return kernel_.RaiseCriticalError(error);
}

std::string DosFileCalls::InsertMedium(char letter, const std::filesystem::path& folder,
                                       bool write_protected) {
  std::string error = drives_.Insert(letter, folder, write_protected);
  if (error.empty()) {
    machine_.log().Add(MediaChanged{letter, true, folder.string(), write_protected});
  }
  return error;
}

std::string DosFileCalls::EjectMedium(char letter) {
  std::string error = drives_.Eject(letter);
  if (error.empty()) machine_.log().Add(MediaChanged{letter, false, {}, false});
  return error;
}

char DosFileCalls::CurrentDrive() const {
  return static_cast<char>('A' + fs_.current_drive());
}

std::string DosFileCalls::CurrentDirectory(char drive) const {
  std::optional<uint8_t> index = DriveIndex(drive);
  // A letter that is no drive gets the root, as does a drive without a current directory text.
  if (!index) return "\\";
  return "\\" + fs_.CurrentDirectoryText(*index).value_or("");
}

std::string DosFileCalls::PathAt(const Regs& r, bool es_di) {
  Addr at = es_di ? Addr::Es(r, r.di) : Addr::Ds(r, r.dx);
  // Asks for one character more than a name may have. A result of 128 therefore means "too long or
  // no NUL", which Dispatch answers with "path not found".
  return kernel_.ReadAsciiz(at, kMaxPathText + 1);
}

// Sets AX and clears carry itself on success; failures leave through Finish.
void DosFileCalls::OpenHandle(Regs& r, DosResult<OpenTarget> opened, bool no_inherit) {
  if (!opened.ok()) return kernel_.Finish(r, opened.status);
  std::shared_ptr<OpenFile> file;
  if (opened.value.device == DosDevice::kCon) {
    file = MakeConsoleDevice(kernel_.console_context());
  } else if (opened.value.device) {
    file = MakeNullDevice(DeviceInfoOf(*opened.value.device));
  } else {
    file = opened.value.file;
  }
  const int handle = kernel_.AllocateHandle(file, no_inherit);
  if (handle < 0) {
    // The table did not take the file, so it is closed here rather than left open with no handle
    // leading to it.
    file->Close();
    return kernel_.Finish(r, DosStatus::Error(dos_error::kTooManyOpenFiles));
  }
  r.ax = static_cast<uint16_t>(handle);
  r.set_carry(false);
}

bool DosFileCalls::Dispatch(Regs& r) {
  const uint8_t fn = r.ah();
  std::string path;
  switch (fn) {
    case 0x39:
    case 0x3A:
    case 0x3B:
    case 0x3C:
    case 0x3D:
    case 0x41:
    case 0x43:
    case 0x4E:
    case 0x56:
      path = PathAt(r, false);
      if (path.size() > kMaxPathText) {
        kernel_.Finish(r, DosStatus::Error(dos_error::kPathNotFound));
        return true;
      }
      break;
    default:
      break;
  }

  Kernel& kernel = kernel_;
  switch (fn) {
    case 0x0E:
      r.set_al(fs_.SelectDisk(r.dl()));
      return true;
    case 0x19:
      r.set_al(fs_.current_drive());
      return true;
    case 0x36: {
      // DL counts from 1 here (3 is C:), while 0Eh counts from 0 (2 is C:).
      DosResult<DiskSpace> space = fs_.FreeSpace(r.dl());
      if (!space.ok()) {
        // No carry here: AX = FFFFh is the answer for a drive that is not there.
        kernel.SetExtendedError(space.status.code);
        r.ax = 0xFFFF;
        return true;
      }
      r.ax = space.value.sectors_per_cluster;
      r.bx = space.value.free_clusters;
      r.cx = space.value.bytes_per_sector;
      r.dx = space.value.total_clusters;
      return true;
    }
    case 0x39:
      kernel_.Finish(r, fs_.MakeDirectory(path));
      return true;
    case 0x3A:
      kernel_.Finish(r, fs_.RemoveDirectory(path));
      return true;
    case 0x3B:
      kernel_.Finish(r, fs_.ChangeDirectory(path));
      return true;
    case 0x3C:
      // Must come before Create, which empties an existing file: without a free handle the call
      // has to fail with the disk untouched.
      if (!kernel.HandleAvailable()) {
        kernel_.Finish(r, DosStatus::Error(dos_error::kTooManyOpenFiles));
        return true;
      }
      OpenHandle(r, fs_.Create(path, r.cx), false);
      return true;
    case 0x3D: {
      const uint8_t mode = r.al();
      if (!kernel.HandleAvailable()) {
        kernel_.Finish(r, DosStatus::Error(dos_error::kTooManyOpenFiles));
        return true;
      }
      // The whole mode byte goes to Open for its access and sharing bits; the no-inherit bit
      // concerns the handle and is passed on separately.
      OpenHandle(r, fs_.Open(path, mode), (mode & open_mode::kNoInherit) != 0);
      return true;
    }
    case 0x41:
      kernel_.Finish(r, fs_.Delete(path));
      return true;
    case 0x43:
      if (r.al() == 0x00) {
        DosResult<uint16_t> attributes = fs_.GetAttributes(path);
        // CX is changed on success only, so a failed call leaves the caller's value.
        if (attributes.ok()) r.cx = attributes.value;
        kernel_.Finish(r, attributes.status);
      } else if (r.al() == 0x01) {
        kernel_.Finish(r, fs_.SetAttributes(path, r.cx));
      } else {
        kernel_.Finish(r, DosStatus::Error(dos_error::kInvalidFunction));
      }
      return true;
    case 0x47: {
      DosResult<std::string> cwd = fs_.CurrentDirectory(r.dl());
      if (cwd.ok()) {
        std::span<uint8_t> out = kernel.Bytes(Addr::Ds(r, r.si), kCurrentDirectoryBuffer);
        // Leaves room for the NUL: QVMAIN\SUB copies 10 bytes and puts the NUL at offset 10.
        const size_t n = std::min(cwd.value.size(), out.size() - 1);
        std::memcpy(out.data(), cwd.value.data(), n);
        out[n] = 0;
        r.ax = 0x0100;
      }
      kernel_.Finish(r, cwd.status);
      return true;
    }
    case 0x4E: {
      DosStatus status = fs_.FindFirst(path, r.cl(), kernel.Bytes(kernel.dta(), kFindRecordBytes));
      if (status.ok()) r.ax = 0;
      kernel_.Finish(r, status);
      return true;
    }
    case 0x4F: {
      // The record at the current DTA is all that links this call to its FindFirst, so a program
      // must keep it intact between the two.
      DosStatus status = fs_.FindNext(kernel.Bytes(kernel.dta(), kFindRecordBytes));
      if (status.ok()) r.ax = 0;
      kernel_.Finish(r, status);
      return true;
    }
    case 0x56: {
      // The new name is at ES:DI and needs its own length check, as the first pass covered DS:DX
      // alone.
      const std::string to = PathAt(r, true);
      if (to.size() > kMaxPathText) {
        kernel_.Finish(r, DosStatus::Error(dos_error::kPathNotFound));
        return true;
      }
      kernel_.Finish(r, fs_.Rename(path, to));
      return true;
    }
    default:
      // Tells the kernel that the function was not handled; the registers are unchanged.
      return false;
  }
}

// Errors are the narrowed codes a program would get in AX, not the true ones that 59h reports.
uint16_t DosFileCalls::ReadProgramFile(std::string_view name, std::vector<uint8_t>& bytes) {
  DosResult<OpenTarget> opened = fs_.Open(name, open_mode::kRead);
  if (!opened.ok()) return opened.status.returned;
  if (!opened.value.file) return dos_error::kFileNotFound;  // a character device
  DosStatus read = opened.value.file->ReadAll(bytes);
  // Closed before the read's status is looked at, so a failed read does not leave the file open.
  // Nothing was written, so the close has no entry to save.
  opened.value.file->Close();
  return read.ok() ? 0 : read.returned;
}

}  // namespace pc
