#pragma once

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pc/drives/host_attributes.h"
#include "pc/drives/host_lookup.h"
#include "pc/drives/medium.h"

namespace pc {

// Reading a host folder's directories as DOS sees them: only regular files and directories
// whose host names are valid 8.3 names in stored form are there.

inline bool IsVisibleType(const struct stat& st) {
  return S_ISREG(st.st_mode) || S_ISDIR(st.st_mode);
}

// Calls visit(name, host name, stat) for every entry of the directory that DOS can see, in the
// host's order, and returns false when the directory cannot be read.
template <typename Visit>
bool ForEachVisible(const OpenDir& dir, Visit visit) {
  // A borrowed descriptor may have been read before: its position is shared.
  if (dir.borrowed() && lseek(dir.get(), 0, SEEK_SET) != 0) return false;
  alignas(struct dirent64) std::array<char, 32768> buffer;
  for (;;) {
    const ssize_t n = getdents64(dir.get(), buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) return true;
    for (ssize_t at = 0; at < n;) {
      const auto* d = reinterpret_cast<const struct dirent64*>(buffer.data() + at);
      at += d->d_reclen;
      if (d->d_type != DT_REG && d->d_type != DT_DIR && d->d_type != DT_UNKNOWN) continue;
      std::optional<DosName> name = ParseHostName(d->d_name);
      if (!name) continue;
      struct stat st {};
      if (fstatat(dir.get(), d->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !IsVisibleType(st))
        continue;
      visit(*name, d->d_name, st);
    }
  }
}

// "." or "..", as a directory entry's name.
DosName SpecialName(std::string_view text);

// The directory entry of a visible host entry.
DirEntry EntryOf(const DosName& name, const struct stat& st, std::optional<uint8_t> stored);

// An entry of the directory open on dir_fd, if DOS can see it.
MediumResult<DirEntry> StatAt(HostAttributeStore& attributes, int dir_fd, const DosName& name);

// Visible entries of an open directory, sorted by name, without "." and "..".
MediumResult<std::vector<DirEntry>> ReadEntries(HostAttributeStore& attributes, const OpenDir& dir);

// The clusters the visible entries below an open directory take: each file's size rounded up
// to clusters, one cluster per subdirectory. depth counts the levels walked so far.
uint64_t CountUsedClusters(const DiskGeometry& geometry, const OpenDir& dir, int depth);

// The entry a call on one named entry works on: looked up in its parent, visible to DOS.
struct VisibleEntry {
  OpenDir parent;
  std::string host;
  struct stat st {};
};
MediumResult<VisibleEntry> FindVisible(HostRoot& root, const DosPath& path);

}  // namespace pc
