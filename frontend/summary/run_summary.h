// What a run did, in words, for the demo and the web page: the programs' starts and ends from
// the event log, and what changed on each disk from snapshots taken before and after. The words
// are UTF-8: the DOS names in them, code page 437 on the PC, are turned into the characters they
// show; a host path (the image put into a drive) is kept as it is.
#pragma once

#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "pc/drives/medium.h"

namespace frontend {

// The entries of a disk by DOS path ("\QVMAIN\QV.EXE"): directories, and files with their
// size, a digest of their bytes, their DOS attributes and modification time.
struct FileState {
  bool directory = false;
  uint64_t size_bytes = 0;
  uint64_t digest = 0;
  int attributes = 0;  // user.dos.attr and the write permission, as DOS sees them
  int64_t mtime_ns = 0;
  friend bool operator==(const FileState&, const FileState&) = default;
};
using FolderSnapshot = std::map<std::string, FileState>;
// The same of a medium, read through it (times from the DOS stamps).
FolderSnapshot SnapshotMedium(pc::Medium& disk);

// FNV-1a, the digest of FileState: kDigestStart, then a step for each run of bytes.
inline constexpr uint64_t kDigestStart = 14695981039346656037ull;
uint64_t DigestMore(uint64_t hash, std::span<const uint8_t> bytes);

// "added C:\QVMAIN\QV.EXE (544 bytes)", "changed C:\AUTOEXEC.BAT (40 bytes)", "stamp changed
// C:\X.DAT (bytes and attributes as before)", "removed C:\OLD.TXT", "added directory C:\QVMAIN".
std::vector<std::string> DescribeChanges(char drive, const FolderSnapshot& before,
                                         const FolderSnapshot& after);

// What the programs did, from a run's event log, in words: starts, ends, disk changes, critical
// errors, vectors put back. Lines it does not know are left out; none makes it fail.
std::vector<std::string> DescribeRun(const std::vector<std::string>& log);

}  // namespace frontend
