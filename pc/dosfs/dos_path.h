#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "pc/drives/dos_name.h"

namespace pc {

// A path after DOS's canonicalisation: a drive and the names from its root. The last name is
// the one the call is about; an empty path is the root itself.
struct CanonicalPath {
  uint8_t drive = 0;  // 0 = A
  DosPath path;
  bool wildcards = false;           // the last name holds '?'
  std::optional<DosDevice> device;  // the last name is a character device's

  bool is_root() const { return path.empty(); }
  DosPath parent() const {
    return path.empty() ? DosPath{} : DosPath(path.begin(), path.end() - 1);
  }
  const DosName& name() const { return path.back(); }
  // "C:\QVMAIN\QVPROF", "C:\" for the root.
  std::string ToString() const;
  // The characters ToString gives.
  size_t TextLength() const { return 3 + DosPathTextLength(path); }
};

struct PathParse {
  uint16_t error = 0;  // 0, or 2 (bad or empty last name) or 3 (bad drive or directory part)
  CanonicalPath path;
};

// The longest canonical path text, "X:\" and the terminating NUL included, that the kernel's
// path buffer holds.
inline constexpr size_t kMaxCanonicalBytes = 128;
// The longest current directory, "X:\" and the NUL included.
inline constexpr size_t kMaxCurrentDirectoryBytes = 67;

// current_directory(drive) gives the drive's current directory, or null when the drive is not
// there.
using CurrentDirectoryLookup = std::function<const DosPath*(uint8_t drive)>;

// Canonicalises a path as the handle calls do: an optional drive letter, '/' taken as '\',
// relative paths put behind the drive's current directory, repeated '\' squashed, "." parts
// dropped, ".." taking off the part before it (error 3 above the root), every part cut to
// 8.3, wildcards only in the last part. A device name as the last name of the path, with any
// extension in any directory, names the device ("CON\." and "CON\X\.." too).
PathParse CanonicalisePath(std::string_view text, uint8_t current_drive,
                           const CurrentDirectoryLookup& current_directory);

}  // namespace pc
