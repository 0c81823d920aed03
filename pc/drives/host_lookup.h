#pragma once

#include <fcntl.h>
#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "pc/drives/medium.h"
#include "pc/drives/unique_fd.h"

namespace pc {

// The confined lookup of a host folder: every DOS path is resolved beneath the folder's own
// descriptor, never following a symbolic link and never leaving the folder.

// Flags for opening entries and directories of the folder: no link is ever followed.
inline constexpr int kHostOpenFlags = O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
inline constexpr int kHostDirectoryFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// What a host error means on the medium; any error not named is the device's.
MediumStatus StatusFromErrno(int error);
// The same for a directory of a path: a missing or unusable one is a path not found.
MediumStatus DirectoryStatusFromErrno(int error);

// The host name of a DOS name, or empty when the name could never be a visible host entry
// (wildcards, device names, "." and ".."). Host names are built only from validated 8.3 names,
// so they hold no '/', no NUL and no dot component.
std::string HostNameOf(const DosName& name);

// Opens an entry of the directory open on dir_fd, found there before as st, for reading.
UniqueFd OpenEntry(int dir_fd, const char* host, const struct stat& st);

// A directory of the medium for the length of one call: the root's own descriptor, or one
// opened for the call (and closed with it), so a change made on the host between calls is
// always seen.
class OpenDir {
 public:
  OpenDir() = default;
  explicit OpenDir(int borrowed) : fd_(borrowed) {}
  explicit OpenDir(UniqueFd owned) : owned_(std::move(owned)), fd_(owned_.get()) {}
  int get() const { return fd_; }
  bool borrowed() const { return !owned_.valid(); }

 private:
  UniqueFd owned_;
  int fd_ = -1;
};

// How a call uses a directory it opens: only to look names up in it (a path descriptor, the
// cheapest, is enough), or to list it or change it.
enum class DirectoryUse : uint8_t { kLookUp, kListOrChange };

// The root of a host folder and the lookups beneath it: with openat2 in one call where the
// host has it (RESOLVE_BENEATH, no links), otherwise one component at a time with O_NOFOLLOW.
class HostRoot {
 public:
  explicit HostRoot(UniqueFd root) : root_(std::move(root)) {}

  int fd() const { return root_.get(); }

  // The directory that the first count components of path name.
  MediumResult<OpenDir> OpenDirectory(const DosPath& path, size_t count,
                                      DirectoryUse use = DirectoryUse::kListOrChange);
  // The directory that holds the last component of path.
  MediumResult<OpenDir> OpenParent(const DosPath& path,
                                   DirectoryUse use = DirectoryUse::kListOrChange) {
    return OpenDirectory(path, path.size() - 1, use);
  }

  // Whether lookups still try openat2; off for good once the host refuses it, or for tests of
  // the walk one component at a time.
  bool uses_openat2() const { return has_openat2_; }
  void UseOpenat2(bool on) { has_openat2_ = on; }

 private:
  UniqueFd root_;
  bool has_openat2_ = true;
};

}  // namespace pc
