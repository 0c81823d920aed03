/*
 * Translates between host inodes and DOS attributes and stamps. The stored attributes are short
 * hex text in an extended attribute, which AttributesOf merges with the host mode bits.
 * HostAttributeStore puts a cache in front of the reads, keyed by inode and valid while the change
 * time matches, and its Write drops the cached value before it touches the inode.
 */
#include "pc/drives/host_attributes.h"

#include <fcntl.h>
#include <sys/syscall.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "pc/drives/host_lookup.h"
#include "pc/drives/unique_fd.h"

namespace pc {

namespace {

// getxattrat(2), Linux 6.13: the same number on every architecture.
#ifdef SYS_getxattrat
constexpr long kGetxattrat = SYS_getxattrat;
#else
constexpr long kGetxattrat = 464;
#endif
// Must match the kernel's layout: a 64-bit buffer address and two 32-bit fields, 16 bytes without
// padding.
struct XattrArgs {
  uint64_t value;
  uint32_t size;
  uint32_t flags;
};

// n is the raw result of the xattr call, so an error (-1) ends as nullopt too. "0x20" gives 32;
// "0x1FF" gives 511 and is refused.
std::optional<uint8_t> ParseStoredAttributes(const char* text, ssize_t n) {
  if (n <= 0 || n >= 16) return std::nullopt;
  char copy[16] = {};
  std::memcpy(copy, text, static_cast<size_t>(n));
  unsigned value = 0;
  if (std::sscanf(copy, "0x%x", &value) != 1 || value > 0xFF) return std::nullopt;
  return static_cast<uint8_t>(value);
}

}  // namespace

std::optional<uint8_t> ReadStoredAttributes(int fd) {
  char text[16];
  return ParseStoredAttributes(text, fgetxattr(fd, kDosAttributeXattr, text, sizeof text - 1));
}

uint8_t AttributesOf(const struct stat& st, std::optional<uint8_t> stored) {
  if (S_ISDIR(st.st_mode))
    return (stored.value_or(0) & dos_attr::kChangeable) | dos_attr::kDirectory;
  const uint8_t kept = dos_attr::kHidden | dos_attr::kSystem | dos_attr::kArchive;
  // A stored read-only bit is masked out here, since the mode bits decide it below.
  uint8_t attributes = stored.value_or(dos_attr::kArchive) & kept;
  if ((st.st_mode & 0222) == 0) attributes |= dos_attr::kReadOnly;
  return attributes;
}

DosStamp StampOf(const struct stat& st) {
  return UnixSecondsToDosStamp(st.st_mtim.tv_sec);
}

MediumStatus SetHostStamp(int fd, const char* name, DosStamp stamp) {
  struct timespec times[2];
  times[0].tv_sec = 0;
  times[0].tv_nsec = UTIME_OMIT;
  times[1].tv_sec = static_cast<time_t>(DosStampToUnixSeconds(stamp));
  times[1].tv_nsec = 0;
  const int result =
      name == nullptr ? futimens(fd, times) : utimensat(fd, name, times, AT_SYMLINK_NOFOLLOW);
  return result == 0 ? MediumStatus::kOk : StatusFromErrno(errno);
}

std::optional<uint8_t> HostAttributeStore::ReadAt(int dir_fd, const char* host,
                                                  const struct stat& st) {
  const std::pair<dev_t, ino_t> inode{st.st_dev, st.st_ino};
  if (auto known = known_.find(inode); known != known_.end() &&
                                       known->second.changed.tv_sec == st.st_ctim.tv_sec &&
                                       known->second.changed.tv_nsec == st.st_ctim.tv_nsec) {
    return known->second.stored;
  }
  std::optional<uint8_t> stored;
  bool read = false;
  if (has_getxattrat_) {
    char text[16];
    XattrArgs args{reinterpret_cast<uintptr_t>(text), sizeof text - 1, 0};
    const long n = syscall(kGetxattrat, dir_fd, host, AT_SYMLINK_NOFOLLOW, kDosAttributeXattr,
                           &args, sizeof args);
    // Errors such as ENODATA count as an answer: nothing is stored. The three named here can mean
    // that the call itself is unavailable, so the store gives it up for good and goes through a
    // descriptor.
    if (n >= 0 || (errno != ENOSYS && errno != EPERM && errno != EINVAL)) {
      stored = ParseStoredAttributes(text, n);
      read = true;
    } else {
      has_getxattrat_ = false;
    }
  }
  if (!read) {
    UniqueFd fd = OpenEntry(dir_fd, host, st);
    if (fd.valid()) stored = ReadStoredAttributes(fd.get());
  }
  struct timespec now {};
  clock_gettime(CLOCK_REALTIME, &now);
  // Changed at 10.95 s and read at 11.02 s, the age is 1,000,000,000 - 930,000,000 = 70,000,000
  // ns, below the limit, so the value is returned but not kept. A change time in the future gives
  // a negative age and is not kept either.
  const int64_t age = (int64_t{now.tv_sec} - st.st_ctim.tv_sec) * 1'000'000'000 +
                      (int64_t{now.tv_nsec} - st.st_ctim.tv_nsec);
  if (age > kSettledNanoseconds) {
    if (known_.size() >= kKnownAttributes) known_.clear();
    known_[inode] = {st.st_ctim, stored};
  }
  return stored;
}

MediumStatus HostAttributeStore::Write(int fd, uint8_t attributes) {
  struct stat st {};
  if (fstat(fd, &st) != 0) return StatusFromErrno(errno);
  known_.erase({st.st_dev, st.st_ino});
  const uint8_t value = attributes & dos_attr::kChangeable;
  char text[8];
  std::snprintf(text, sizeof text, "0x%02X", value);
  const bool is_file = S_ISREG(st.st_mode);
  const mode_t mode = st.st_mode & 07777;
  if (is_file && (mode & S_IWUSR) == 0 && fchmod(fd, mode | S_IWUSR) != 0) {
    return StatusFromErrno(errno);
  }
  int result = fsetxattr(fd, kDosAttributeXattr, text, std::strlen(text), 0);
  // Saved now because the fchmod below can overwrite errno.
  int error = errno;
  if (is_file) {
    // This also takes back the write permission lent above. Setting read-only turns 0644 into
    // 0444; clearing it turns 0444 into 0644.
    const mode_t wanted = (value & dos_attr::kReadOnly) ? mode & ~mode_t{0222} : mode | S_IWUSR;
    if (fchmod(fd, wanted) != 0 && result == 0) return StatusFromErrno(errno);
  }
  if (result == 0) return MediumStatus::kOk;
  if (error == ENOTSUP || error == EOPNOTSUPP) {
    // Without extended attributes only what the host can show is kept.
    const uint8_t default_bits = is_file ? dos_attr::kArchive : 0;
    const uint8_t without_read_only = value & static_cast<uint8_t>(~dos_attr::kReadOnly);
    // The mode bits have already recorded a file's read-only bit, so archive with or without
    // read-only succeeds, while hidden is refused. A directory has no such substitute and must ask
    // for no attributes.
    if (is_file ? without_read_only == default_bits : value == default_bits) {
      return MediumStatus::kOk;
    }
    return MediumStatus::kAccessDenied;
  }
  return StatusFromErrno(error);
}

}  // namespace pc
