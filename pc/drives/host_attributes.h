#pragma once

#include <sys/stat.h>
#include <sys/types.h>
#include <time.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <unordered_map>
#include <utility>

#include "pc/drives/medium.h"

namespace pc {

// The extended attribute that holds a host file's DOS attributes.
inline constexpr const char* kDosAttributeXattr = "user.dos.attr";

// A host entry's DOS attributes: a directory's all come from the stored ones; a file's
// read-only bit is its host write bits, the others stored (none stored: an archive file).
uint8_t AttributesOf(const struct stat& st, std::optional<uint8_t> stored);

// The stored attributes of the entry open on fd.
std::optional<uint8_t> ReadStoredAttributes(int fd);

// A host entry's stamp: its modification time in UTC, in DOS's two-second steps.
DosStamp StampOf(const struct stat& st);
// Sets the modification time to a DOS stamp, leaving the access time alone. With name, the
// entry of that name in the directory open on fd, otherwise the file open on fd.
MediumStatus SetHostStamp(int fd, const char* name, DosStamp stamp);

// The DOS attributes of a host folder's entries, kept in the extended attribute
// user.dos.attr, and what was read of them before.
//
// Attributes read are kept by host inode with the inode's change time then: a change of the
// extended attribute moves that time, so an entry listed again is not read again while its
// time stays. Written attributes drop their inode's entry. An inode changed in the last
// moments is not kept: a host that stamps changes in coarse steps could give the next change
// the same time (the same care as for "racily clean" entries in git's index).
class HostAttributeStore {
 public:
  // The stored attributes of an entry of the directory open on dir_fd: read by name where the
  // host allows it (getxattrat), otherwise through a descriptor of the entry.
  std::optional<uint8_t> ReadAt(int dir_fd, const char* host, const struct stat& st);
  // Writes the attributes of the entry open on fd. A user extended attribute can only be
  // written while the inode is writable, so a read-only file is made writable for the moment.
  MediumStatus Write(int fd, uint8_t attributes);

 private:
  static constexpr int64_t kSettledNanoseconds = 100'000'000;
  static constexpr size_t kKnownAttributes = 1 << 16;
  struct KnownAttributes {
    struct timespec changed;
    std::optional<uint8_t> stored;
  };
  struct InodeHash {
    size_t operator()(const std::pair<dev_t, ino_t>& inode) const {
      return std::hash<uint64_t>{}(uint64_t{inode.second} * 0x9E3779B97F4A7C15u ^ inode.first);
    }
  };

  std::unordered_map<std::pair<dev_t, ino_t>, KnownAttributes, InodeHash> known_;
  // Dropped when the host lacks getxattrat (Linux 6.13).
  bool has_getxattrat_ = true;
};

}  // namespace pc
