#include "pc/drives/medium_copy.h"

#include <span>
#include <vector>

namespace pc {

namespace {

constexpr uint32_t kChunkBytes = 32768;

std::string Failed(const DosPath& path, MediumStatus status) {
  return "\\" + DosPathToString(path) + ": " + std::string(MediumStatusText(status));
}

std::string CopyFile(Medium& from, const DosPath& source, const DirEntry& entry, Medium& to,
                     const DosPath& target) {
  MediumResult<std::unique_ptr<MediumFile>> in = from.OpenFile(source, false);
  if (!in.ok()) return Failed(source, in.status);
  // Created writable whatever its attributes; the read-only bit comes last.
  MediumResult<std::unique_ptr<MediumFile>> out =
      to.CreateFile(target, entry.attributes & ~dos_attr::kReadOnly, entry.stamp);
  if (!out.ok()) return Failed(target, out.status);
  std::vector<uint8_t> buffer(kChunkBytes);
  for (uint32_t offset = 0;;) {
    MediumResult<uint32_t> got = in.value->Read(offset, buffer);
    if (!got.ok()) return Failed(source, got.status);
    if (got.value == 0) break;
    MediumStatus put = out.value->Write(offset, std::span(buffer).first(got.value));
    if (put != MediumStatus::kOk) return Failed(target, put);
    offset += got.value;
  }
  out.value.reset();
  if (MediumStatus s = to.SetStamp(target, entry.stamp); s != MediumStatus::kOk)
    return Failed(target, s);
  if (MediumStatus s = to.SetAttributes(target, entry.attributes); s != MediumStatus::kOk)
    return Failed(target, s);
  return {};
}

}  // namespace

std::string_view MediumStatusText(MediumStatus status) {
  switch (status) {
    case MediumStatus::kOk:
      return "done";
    case MediumStatus::kNotFound:
      return "not found";
    case MediumStatus::kPathNotFound:
      return "path not found";
    case MediumStatus::kExists:
      return "already there";
    case MediumStatus::kNotEmpty:
      return "directory not empty";
    case MediumStatus::kDirectoryFull:
      return "directory full";
    case MediumStatus::kDiskFull:
      return "disk full";
    case MediumStatus::kWriteProtected:
      return "write-protected";
    case MediumStatus::kAccessDenied:
      return "access denied";
    case MediumStatus::kIoError:
      return "input/output error";
  }
  return "unknown error";
}

std::string CopyMediumTree(Medium& from, const DosPath& from_dir, Medium& to,
                           const DosPath& to_dir) {
  MediumResult<std::vector<DirEntry>> listed = from.List(from_dir);
  if (!listed.ok()) return Failed(from_dir, listed.status);
  for (const DirEntry& entry : listed.value) {
    if ((entry.attributes & dos_attr::kVolume) != 0) continue;
    const std::string name = entry.name.ToString();
    if (name == "." || name == "..") continue;
    DosPath source = from_dir;
    source.push_back(entry.name);
    DosPath target = to_dir;
    target.push_back(entry.name);
    if (!entry.is_directory()) {
      if (std::string error = CopyFile(from, source, entry, to, target); !error.empty())
        return error;
      continue;
    }
    if (MediumStatus s = to.MakeDirectory(target, entry.stamp); s != MediumStatus::kOk)
      return Failed(target, s);
    if (std::string error = CopyMediumTree(from, source, to, target); !error.empty()) return error;
    // Entries made inside a directory leave its own stamp alone on FAT; set it again for media
    // that move it.
    if (MediumStatus s = to.SetStamp(target, entry.stamp); s != MediumStatus::kOk)
      return Failed(target, s);
    if (MediumStatus s = to.SetAttributes(target, entry.attributes); s != MediumStatus::kOk)
      return Failed(target, s);
  }
  return {};
}

}  // namespace pc
