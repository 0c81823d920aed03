#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace frontend {

// The demo PC's folders under DIR: media/ (the three media), c/ (drive C:, a hard disk with a
// small AUTOEXEC.BAT) and d/ (drive D:, an empty hard disk). With `earlier`, C:\QVMAIN holds an
// earlier installation. What exists already is kept, so the PC lives on between demos.
// Returns an empty string, or what went wrong.
std::string SetUpDemo(const std::filesystem::path& dir, bool earlier);

// The files of a folder tree with their sizes and modification times, by DOS path
// ("\QVMAIN\QV.EXE").
struct FileState {
  uint64_t size_bytes = 0;
  int64_t mtime_ns = 0;
  friend bool operator==(const FileState&, const FileState&) = default;
};
using FolderSnapshot = std::map<std::string, FileState>;
FolderSnapshot SnapshotFolder(const std::filesystem::path& root);

// "added C:\QVMAIN\QV.EXE (544 bytes)", "changed C:\AUTOEXEC.BAT", "removed ..." lines.
std::vector<std::string> DescribeChanges(char drive, const FolderSnapshot& before,
                                         const FolderSnapshot& after);

// What the programs did, from the run's event log: the loads and ends, in words.
std::vector<std::string> DescribeRun(const std::vector<std::string>& log);

}  // namespace frontend
