#include "pc/drives/host_folder.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <map>
#include <unordered_map>
#include <utility>

#include "pc/drives/unique_fd.h"

namespace pc {

namespace {

// What the open files of one host file share: DOS keeps one size for all handles of a file.
struct FileState {
  uint32_t size_bytes = 0;
};

}  // namespace

struct HostFolder::Volume {
  UniqueFd root;
  DiskGeometry geometry;
  std::string identity;
  // Counted when first needed (walking the whole folder), then kept up to date.
  std::optional<uint64_t> used_clusters;
  // Changes made through the medium and its files (ChangeCount).
  uint64_t changes = 0;
  // Whether the host has openat2 (one confined lookup for a whole path) and getxattrat (an
  // entry's attributes without opening it); both are tried first and dropped when missing.
  bool has_openat2 = true;
  bool has_getxattrat = true;
  // The open files, by host inode.
  std::map<std::pair<dev_t, ino_t>, std::weak_ptr<FileState>> files;
  // Stored attributes read before, by host inode, with the inode's change time then: a change
  // of the extended attribute moves that time, so an entry listed again is not read again
  // while its time stays. Written attributes drop their inode's entry. An inode changed in the
  // last moments is not kept: a host that stamps changes in coarse steps could give the next
  // change the same time (the same care as for "racily clean" entries in git's index).
  static constexpr int64_t kSettledNanoseconds = 100'000'000;
  struct KnownAttributes {
    struct timespec changed;
    std::optional<uint8_t> stored;
  };
  struct InodeHash {
    size_t operator()(const std::pair<dev_t, ino_t>& inode) const {
      return std::hash<uint64_t>{}(uint64_t{inode.second} * 0x9E3779B97F4A7C15u ^ inode.first);
    }
  };
  std::unordered_map<std::pair<dev_t, ino_t>, KnownAttributes, InodeHash> attributes;
  static constexpr size_t kKnownAttributes = 1 << 16;

  uint64_t ClustersFor(uint64_t bytes) const {
    const uint64_t cluster = geometry.cluster_bytes();
    return (bytes + cluster - 1) / cluster;
  }
  uint64_t UsedClusters();
  uint64_t FreeClusters() {
    const uint64_t used = UsedClusters();
    return used >= geometry.total_clusters ? 0 : geometry.total_clusters - used;
  }
  // Before the count nothing needs keeping: the count sees the folder as it is then.
  void Take(uint64_t clusters) {
    if (used_clusters) *used_clusters += clusters;
  }
  void Release(uint64_t clusters) {
    if (used_clusters) *used_clusters -= std::min(*used_clusters, clusters);
  }

  std::shared_ptr<FileState> StateOf(const struct stat& st) {
    std::weak_ptr<FileState>& slot = files[{st.st_dev, st.st_ino}];
    std::shared_ptr<FileState> state = slot.lock();
    if (!state) {
      std::erase_if(files, [](const auto& entry) { return entry.second.expired(); });
      state = std::make_shared<FileState>();
      state->size_bytes = static_cast<uint32_t>(std::min<off_t>(st.st_size, 0xFFFFFFFF));
      files[{st.st_dev, st.st_ino}] = state;
    }
    return state;
  }
};

namespace {

using Volume = HostFolder::Volume;

// Deep enough for any path DOS can name (128 bytes of canonical text).
constexpr int kMaxWalkDepth = 64;
constexpr int kOpenFlags = O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
constexpr int kDirectoryFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// getxattrat(2), Linux 6.13: the same number on every architecture.
#ifdef SYS_getxattrat
constexpr long kGetxattrat = SYS_getxattrat;
#else
constexpr long kGetxattrat = 464;
#endif
struct XattrArgs {
  uint64_t value;
  uint32_t size;
  uint32_t flags;
};

// What host errors mean on the medium; any other error is the device's.
constexpr std::pair<int, MediumStatus> kHostErrors[] = {
    {ENOENT, MediumStatus::kNotFound},      {ELOOP, MediumStatus::kNotFound},
    {ENOTDIR, MediumStatus::kPathNotFound}, {EEXIST, MediumStatus::kExists},
    {ENOTEMPTY, MediumStatus::kNotEmpty},   {ENOSPC, MediumStatus::kDiskFull},
    {EDQUOT, MediumStatus::kDiskFull},      {EFBIG, MediumStatus::kDiskFull},
    {EROFS, MediumStatus::kWriteProtected}, {EACCES, MediumStatus::kAccessDenied},
    {EPERM, MediumStatus::kAccessDenied},   {EXDEV, MediumStatus::kAccessDenied},
    {EISDIR, MediumStatus::kAccessDenied},  {EBUSY, MediumStatus::kAccessDenied},
};

MediumStatus StatusFromErrno(int error) {
  for (const auto& [host, status] : kHostErrors) {
    if (host == error) return status;
  }
  return MediumStatus::kIoError;
}

// A directory of a path that cannot be opened: a missing or unusable one is a path not found.
MediumStatus DirectoryStatusFromErrno(int error) {
  const MediumStatus status = StatusFromErrno(error);
  return status == MediumStatus::kNotFound ? MediumStatus::kPathNotFound : status;
}

// The host name of a DOS name, or empty when the name could never be a visible host entry
// (wildcards, device names, "." and ".."). Host names are built only from validated 8.3 names,
// so they hold no '/', no NUL and no dot component.
std::string HostNameOf(const DosName& name) {
  std::string host = name.ToString();
  if (!ParseHostName(host)) return {};
  return host;
}

DosStamp StampOf(const struct stat& st) {
  return UnixSecondsToDosStamp(st.st_mtim.tv_sec);
}

std::optional<uint8_t> ParseStoredAttributes(const char* text, ssize_t n) {
  if (n <= 0 || n >= 16) return std::nullopt;
  char copy[16] = {};
  std::memcpy(copy, text, static_cast<size_t>(n));
  unsigned value = 0;
  if (std::sscanf(copy, "0x%x", &value) != 1 || value > 0xFF) return std::nullopt;
  return static_cast<uint8_t>(value);
}

std::optional<uint8_t> ReadStoredAttributes(int fd) {
  char text[16];
  return ParseStoredAttributes(text, fgetxattr(fd, kDosAttributeXattr, text, sizeof text - 1));
}

uint8_t AttributesOf(const struct stat& st, std::optional<uint8_t> stored) {
  if (S_ISDIR(st.st_mode))
    return (stored.value_or(0) & dos_attr::kChangeable) | dos_attr::kDirectory;
  const uint8_t kept = dos_attr::kHidden | dos_attr::kSystem | dos_attr::kArchive;
  uint8_t attributes = stored.value_or(dos_attr::kArchive) & kept;
  if ((st.st_mode & 0222) == 0) attributes |= dos_attr::kReadOnly;
  return attributes;
}

bool IsVisibleType(const struct stat& st) {
  return S_ISREG(st.st_mode) || S_ISDIR(st.st_mode);
}

UniqueFd OpenEntry(int dir_fd, const char* host, const struct stat& st) {
  int flags = O_RDONLY | kOpenFlags | (S_ISDIR(st.st_mode) ? O_DIRECTORY : 0);
  return UniqueFd(openat(dir_fd, host, flags));
}

// The stored attributes of an entry of the directory open on dir_fd: read by name where the
// host allows it, otherwise through a descriptor of the entry.
std::optional<uint8_t> ReadStoredAttributesAt(Volume& volume, int dir_fd, const char* host,
                                              const struct stat& st) {
  const std::pair<dev_t, ino_t> inode{st.st_dev, st.st_ino};
  if (auto known = volume.attributes.find(inode);
      known != volume.attributes.end() && known->second.changed.tv_sec == st.st_ctim.tv_sec &&
      known->second.changed.tv_nsec == st.st_ctim.tv_nsec) {
    return known->second.stored;
  }
  std::optional<uint8_t> stored;
  bool read = false;
  if (volume.has_getxattrat) {
    char text[16];
    XattrArgs args{reinterpret_cast<uintptr_t>(text), sizeof text - 1, 0};
    const long n = syscall(kGetxattrat, dir_fd, host, AT_SYMLINK_NOFOLLOW, kDosAttributeXattr,
                           &args, sizeof args);
    if (n >= 0 || (errno != ENOSYS && errno != EPERM && errno != EINVAL)) {
      stored = ParseStoredAttributes(text, n);
      read = true;
    } else {
      volume.has_getxattrat = false;
    }
  }
  if (!read) {
    UniqueFd fd = OpenEntry(dir_fd, host, st);
    if (fd.valid()) stored = ReadStoredAttributes(fd.get());
  }
  struct timespec now {};
  clock_gettime(CLOCK_REALTIME, &now);
  const int64_t age = (int64_t{now.tv_sec} - st.st_ctim.tv_sec) * 1'000'000'000 +
                      (int64_t{now.tv_nsec} - st.st_ctim.tv_nsec);
  if (age > Volume::kSettledNanoseconds) {
    if (volume.attributes.size() >= Volume::kKnownAttributes) volume.attributes.clear();
    volume.attributes[inode] = {st.st_ctim, stored};
  }
  return stored;
}

// Writes the attributes of the entry open on fd. A user extended attribute can only be
// written while the inode is writable, so a read-only file is made writable for the moment.
MediumStatus WriteAttributes(Volume& volume, int fd, uint8_t attributes) {
  struct stat st {};
  if (fstat(fd, &st) != 0) return StatusFromErrno(errno);
  volume.attributes.erase({st.st_dev, st.st_ino});
  const uint8_t value = attributes & dos_attr::kChangeable;
  char text[8];
  std::snprintf(text, sizeof text, "0x%02X", value);
  const bool is_file = S_ISREG(st.st_mode);
  const mode_t mode = st.st_mode & 07777;
  if (is_file && (mode & S_IWUSR) == 0 && fchmod(fd, mode | S_IWUSR) != 0) {
    return StatusFromErrno(errno);
  }
  int result = fsetxattr(fd, kDosAttributeXattr, text, std::strlen(text), 0);
  int error = errno;
  if (is_file) {
    const mode_t wanted = (value & dos_attr::kReadOnly) ? mode & ~mode_t{0222} : mode | S_IWUSR;
    if (fchmod(fd, wanted) != 0 && result == 0) return StatusFromErrno(errno);
  }
  if (result == 0) return MediumStatus::kOk;
  if (error == ENOTSUP || error == EOPNOTSUPP) {
    // Without extended attributes only what the host can show is kept.
    const uint8_t default_bits = is_file ? dos_attr::kArchive : 0;
    const uint8_t without_read_only = value & static_cast<uint8_t>(~dos_attr::kReadOnly);
    if (is_file ? without_read_only == default_bits : value == default_bits) {
      return MediumStatus::kOk;
    }
    return MediumStatus::kAccessDenied;
  }
  return StatusFromErrno(error);
}

// The modification time as a DOS stamp; the access time is left alone. With name, the entry of
// that name in the directory open on fd, otherwise the file open on fd.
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

// The first count components of path, as a host path relative to the root; empty when one of
// them can never be a visible directory.
std::optional<std::string> RelativeHostPath(const DosPath& path, size_t count) {
  std::string relative;
  for (size_t i = 0; i < count; ++i) {
    const std::string host = HostNameOf(path[i]);
    if (host.empty()) return std::nullopt;
    if (i > 0) relative.push_back('/');
    relative += host;
  }
  return relative;
}

// Opens the directory that the first count components of path name, never following a link
// and never leaving the folder: with openat2 in one lookup beneath the root, otherwise one
// component at a time.
// How a call uses a directory it opens: only to look names up in it (a path descriptor, the
// cheapest, is enough), or to list it or change it.
enum class DirectoryUse : uint8_t { kLookUp, kListOrChange };

MediumResult<OpenDir> OpenDirectory(Volume& volume, const DosPath& path, size_t count,
                                    DirectoryUse use = DirectoryUse::kListOrChange) {
  if (count == 0) return {MediumStatus::kOk, OpenDir(volume.root.get())};
  const std::optional<std::string> relative = RelativeHostPath(path, count);
  if (!relative) return {MediumStatus::kPathNotFound, OpenDir()};
  if (volume.has_openat2) {
    struct open_how how {};
    how.flags = (use == DirectoryUse::kLookUp ? O_PATH : O_RDONLY) | O_DIRECTORY | O_CLOEXEC;
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
    for (int attempt = 0; attempt < 4; ++attempt) {
      const long fd = syscall(SYS_openat2, volume.root.get(), relative->c_str(), &how, sizeof how);
      if (fd >= 0) return {MediumStatus::kOk, OpenDir(UniqueFd(static_cast<int>(fd)))};
      // EAGAIN: a rename on the host raced the lookup.
      if (errno == EAGAIN || errno == EINTR) continue;
      if (errno == ENOSYS || errno == EPERM || errno == EINVAL) break;
      return {DirectoryStatusFromErrno(errno), OpenDir()};
    }
    if (errno == ENOSYS || errno == EPERM || errno == EINVAL) volume.has_openat2 = false;
  }
  UniqueFd fd;
  int at = volume.root.get();
  for (size_t i = 0; i < count; ++i) {
    UniqueFd next(openat(at, HostNameOf(path[i]).c_str(), kDirectoryFlags));
    if (!next.valid()) return {DirectoryStatusFromErrno(errno), OpenDir()};
    fd = std::move(next);
    at = fd.get();
  }
  return {MediumStatus::kOk, OpenDir(std::move(fd))};
}

MediumResult<OpenDir> OpenParent(Volume& volume, const DosPath& path,
                                 DirectoryUse use = DirectoryUse::kListOrChange) {
  return OpenDirectory(volume, path, path.size() - 1, use);
}

DosName SpecialName(std::string_view text) {
  DosName name;
  name.bytes.fill(' ');
  std::copy(text.begin(), text.end(), name.bytes.begin());
  return name;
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

DirEntry EntryOf(const DosName& name, const struct stat& st, std::optional<uint8_t> stored) {
  DirEntry entry;
  entry.name = name;
  entry.attributes = AttributesOf(st, stored);
  entry.stamp = StampOf(st);
  entry.size_bytes =
      S_ISDIR(st.st_mode) ? 0 : static_cast<uint32_t>(std::min<off_t>(st.st_size, 0xFFFFFFFF));
  return entry;
}

// An entry of the directory open on dir_fd, if DOS can see it.
MediumResult<DirEntry> StatAt(Volume& volume, int dir_fd, const DosName& name) {
  const std::string host = HostNameOf(name);
  if (host.empty()) return {MediumStatus::kNotFound, {}};
  struct stat st {};
  if (fstatat(dir_fd, host.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    return {StatusFromErrno(errno), {}};
  }
  if (!IsVisibleType(st)) return {MediumStatus::kNotFound, {}};
  return {MediumStatus::kOk,
          EntryOf(name, st, ReadStoredAttributesAt(volume, dir_fd, host.c_str(), st))};
}

// Visible entries of an open directory, sorted, without "." and "..".
MediumResult<std::vector<DirEntry>> ReadEntries(Volume& volume, const OpenDir& dir) {
  std::vector<DirEntry> entries;
  const bool read =
      ForEachVisible(dir, [&](const DosName& name, const char* host, const struct stat& st) {
        entries.push_back(EntryOf(name, st, ReadStoredAttributesAt(volume, dir.get(), host, st)));
      });
  if (!read) return {StatusFromErrno(errno), {}};
  std::sort(entries.begin(), entries.end(),
            [](const DirEntry& a, const DirEntry& b) { return a.name < b.name; });
  return {MediumStatus::kOk, std::move(entries)};
}

uint64_t CountUsedClusters(const Volume& volume, const OpenDir& dir, int depth) {
  uint64_t used = 0;
  ForEachVisible(dir, [&](const DosName&, const char* host, const struct stat& st) {
    if (!S_ISDIR(st.st_mode)) {
      used += volume.ClustersFor(static_cast<uint64_t>(st.st_size));
      return;
    }
    ++used;
    if (depth >= kMaxWalkDepth) return;
    UniqueFd sub(openat(dir.get(), host, kDirectoryFlags));
    if (sub.valid()) used += CountUsedClusters(volume, OpenDir(std::move(sub)), depth + 1);
  });
  return used;
}

// The entry a call on one named entry works on: looked up in its parent, visible to DOS.
struct VisibleEntry {
  OpenDir parent;
  std::string host;
  struct stat st {};
};

MediumResult<VisibleEntry> FindVisible(Volume& volume, const DosPath& path) {
  MediumResult<OpenDir> parent = OpenParent(volume, path, DirectoryUse::kLookUp);
  if (!parent.ok()) return {parent.status, {}};
  VisibleEntry found{std::move(parent.value), HostNameOf(path.back()), {}};
  if (found.host.empty()) return {MediumStatus::kNotFound, {}};
  if (fstatat(found.parent.get(), found.host.c_str(), &found.st, AT_SYMLINK_NOFOLLOW) != 0) {
    return {StatusFromErrno(errno), {}};
  }
  if (!IsVisibleType(found.st)) return {MediumStatus::kNotFound, {}};
  return {MediumStatus::kOk, std::move(found)};
}

// Adding or removing entries moves a host directory's modification time; a DOS directory's
// stamp stays the time it was made, so the time is put back.
class KeepDirectoryTime {
 public:
  explicit KeepDirectoryTime(int dir_fd) : fd_(dir_fd), valid_(fstat(dir_fd, &st_) == 0) {}
  KeepDirectoryTime(const KeepDirectoryTime&) = delete;
  KeepDirectoryTime& operator=(const KeepDirectoryTime&) = delete;
  ~KeepDirectoryTime() {
    if (!valid_) return;
    const struct timespec times[2] = {st_.st_atim, st_.st_mtim};
    futimens(fd_, times);
  }

 private:
  int fd_;
  struct stat st_ {};
  bool valid_;
};

// Removes a file, or an empty directory when directory is set; the other kind is refused.
MediumStatus RemoveEntry(Volume& volume, const DosPath& path, bool directory) {
  if (path.empty()) return MediumStatus::kAccessDenied;
  MediumResult<OpenDir> parent = OpenParent(volume, path);
  if (!parent.ok()) return parent.status;
  MediumResult<DirEntry> entry = StatAt(volume, parent.value.get(), path.back());
  if (!entry.ok()) return entry.status;
  if (entry.value.is_directory() != directory) return MediumStatus::kAccessDenied;
  const std::string host = HostNameOf(path.back());
  KeepDirectoryTime keep(parent.value.get());
  if (unlinkat(parent.value.get(), host.c_str(), directory ? AT_REMOVEDIR : 0) != 0) {
    return directory && errno == EEXIST ? MediumStatus::kNotEmpty : StatusFromErrno(errno);
  }
  // A directory takes one cluster.
  volume.Release(directory ? 1 : volume.ClustersFor(entry.value.size_bytes));
  ++volume.changes;
  return MediumStatus::kOk;
}

class HostFile : public MediumFile {
 public:
  HostFile(std::shared_ptr<Volume> volume, UniqueFd fd, std::shared_ptr<FileState> state)
      : volume_(std::move(volume)), fd_(std::move(fd)), state_(std::move(state)) {}

  uint32_t Size() override { return state_->size_bytes; }

  MediumResult<uint32_t> Read(uint32_t offset, std::span<uint8_t> out) override {
    size_t done = 0;
    while (done < out.size()) {
      ssize_t n = pread(fd_.get(), out.data() + done, out.size() - done,
                        static_cast<off_t>(offset) + static_cast<off_t>(done));
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return {StatusFromErrno(errno), static_cast<uint32_t>(done)};
      if (n == 0) break;
      done += static_cast<size_t>(n);
    }
    return {MediumStatus::kOk, static_cast<uint32_t>(done)};
  }

  MediumStatus Write(uint32_t offset, std::span<const uint8_t> data) override {
    if (data.empty()) return MediumStatus::kOk;
    const uint64_t end = uint64_t{offset} + data.size();
    if (end > 0xFFFFFFFF) return MediumStatus::kDiskFull;
    const uint32_t old_size = Size();
    const uint64_t needed = end > old_size ? Growth(old_size, end) : 0;
    if (needed > volume_->FreeClusters()) return MediumStatus::kDiskFull;
    size_t done = 0;
    while (done < data.size()) {
      ssize_t n = pwrite(fd_.get(), data.data() + done, data.size() - done,
                         static_cast<off_t>(offset) + static_cast<off_t>(done));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        const MediumStatus status = n < 0 ? StatusFromErrno(errno) : MediumStatus::kIoError;
        // All or nothing, as DOS allocates: give back what the host took.
        if (ftruncate(fd_.get(), old_size) != 0) return MediumStatus::kIoError;
        return status;
      }
      done += static_cast<size_t>(n);
    }
    volume_->Take(needed);
    if (end > old_size) {
      state_->size_bytes = static_cast<uint32_t>(end);
      ++volume_->changes;
    }
    return MediumStatus::kOk;
  }

  MediumStatus Resize(uint32_t size_bytes) override {
    const uint32_t old_size = Size();
    const uint64_t needed = size_bytes > old_size ? Growth(old_size, size_bytes) : 0;
    if (needed > volume_->FreeClusters()) return MediumStatus::kDiskFull;
    if (ftruncate(fd_.get(), static_cast<off_t>(size_bytes)) != 0) return StatusFromErrno(errno);
    volume_->Take(needed);
    if (size_bytes < old_size) {
      volume_->Release(volume_->ClustersFor(old_size) - volume_->ClustersFor(size_bytes));
    }
    state_->size_bytes = size_bytes;
    ++volume_->changes;
    return MediumStatus::kOk;
  }

  MediumStatus SetStamp(DosStamp stamp) override {
    ++volume_->changes;
    return SetHostStamp(fd_.get(), nullptr, stamp);
  }

  MediumStatus MarkArchive() override {
    struct stat st {};
    if (fstat(fd_.get(), &st) != 0) return StatusFromErrno(errno);
    const uint8_t attributes = AttributesOf(st, ReadStoredAttributes(fd_.get()));
    if (attributes & dos_attr::kArchive) return MediumStatus::kOk;
    ++volume_->changes;
    return WriteAttributes(*volume_, fd_.get(), attributes | dos_attr::kArchive);
  }

 private:
  uint64_t Growth(uint64_t old_size, uint64_t new_size) const {
    return volume_->ClustersFor(new_size) - volume_->ClustersFor(old_size);
  }

  std::shared_ptr<Volume> volume_;
  UniqueFd fd_;
  std::shared_ptr<FileState> state_;
};

}  // namespace

uint64_t HostFolder::Volume::UsedClusters() {
  if (!used_clusters) used_clusters = CountUsedClusters(*this, OpenDir(root.get()), 1);
  return *used_clusters;
}

HostFolder::MountResult HostFolder::Mount(const std::filesystem::path& folder,
                                          const DiskGeometry& geometry) {
  UniqueFd root(open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!root.valid()) {
    return {nullptr, "cannot open folder " + folder.string() + ": " + std::strerror(errno)};
  }
  struct stat st {};
  if (fstat(root.get(), &st) != 0) {
    return {nullptr, "cannot read folder " + folder.string() + ": " + std::strerror(errno)};
  }
  auto volume = std::make_shared<Volume>();
  volume->root = std::move(root);
  volume->geometry = geometry;
  volume->identity = "host:" + std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino);
  return {std::make_shared<HostFolder>(std::move(volume)), {}};
}

DiskGeometry HostFolder::Geometry() const {
  return volume_->geometry;
}

uint32_t HostFolder::FreeClusters() {
  return static_cast<uint32_t>(volume_->FreeClusters());
}

std::string HostFolder::Identity() const {
  return volume_->identity;
}

std::optional<uint64_t> HostFolder::ChangeCount() const {
  return volume_->changes;
}

uint64_t HostFolder::used_clusters() const {
  return volume_->UsedClusters();
}

uint32_t HostFolder::RootEntryCount() {
  uint32_t count = 0;
  ForEachVisible(OpenDir(volume_->root.get()),
                 [&count](const DosName&, const char*, const struct stat&) { ++count; });
  return count;
}

MediumResult<DirEntry> HostFolder::Stat(const DosPath& path) {
  if (path.empty()) {
    struct stat st {};
    if (fstat(volume_->root.get(), &st) != 0) return {StatusFromErrno(errno), {}};
    DirEntry root;
    root.name.bytes.fill(' ');
    root.attributes = dos_attr::kDirectory;
    root.stamp = StampOf(st);
    return {MediumStatus::kOk, root};
  }
  MediumResult<OpenDir> parent = OpenParent(*volume_, path, DirectoryUse::kLookUp);
  if (!parent.ok()) return {parent.status, {}};
  return StatAt(*volume_, parent.value.get(), path.back());
}

MediumResult<std::vector<DirEntry>> HostFolder::List(const DosPath& directory) {
  MediumResult<OpenDir> dir = OpenDirectory(*volume_, directory, directory.size());
  if (!dir.ok()) return {dir.status, {}};
  MediumResult<std::vector<DirEntry>> entries = ReadEntries(*volume_, dir.value);
  if (!entries.ok() || directory.empty()) return entries;
  struct stat st {};
  if (fstat(dir.value.get(), &st) != 0) return {StatusFromErrno(errno), {}};
  std::vector<DirEntry> with_dots;
  with_dots.reserve(entries.value.size() + 2);
  for (std::string_view dots : {".", ".."}) {
    DirEntry entry;
    entry.name = SpecialName(dots);
    entry.attributes = dos_attr::kDirectory;
    entry.stamp = StampOf(st);
    with_dots.push_back(entry);
  }
  with_dots.insert(with_dots.end(), entries.value.begin(), entries.value.end());
  return {MediumStatus::kOk, std::move(with_dots)};
}

MediumResult<std::unique_ptr<MediumFile>> HostFolder::CreateFile(const DosPath& path,
                                                                 uint8_t attributes,
                                                                 DosStamp stamp) {
  if (path.empty()) return {MediumStatus::kAccessDenied, {}};
  MediumResult<OpenDir> parent = OpenParent(*volume_, path);
  if (!parent.ok()) return {parent.status, {}};
  const int dir_fd = parent.value.get();
  const std::string host = HostNameOf(path.back());
  if (host.empty()) return {MediumStatus::kAccessDenied, {}};

  UniqueFd fd;
  struct stat st {};
  if (fstatat(dir_fd, host.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
    // An existing name that DOS cannot see (a link, a FIFO) is never replaced.
    if (!S_ISREG(st.st_mode)) return {MediumStatus::kAccessDenied, {}};
    fd = UniqueFd(openat(dir_fd, host.c_str(), O_RDWR | kOpenFlags));
    if (!fd.valid()) return {StatusFromErrno(errno), {}};
    if (fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) {
      return {MediumStatus::kAccessDenied, {}};
    }
    if (ftruncate(fd.get(), 0) != 0) return {StatusFromErrno(errno), {}};
    volume_->Release(volume_->ClustersFor(static_cast<uint64_t>(st.st_size)));
  } else {
    if (errno != ENOENT) return {StatusFromErrno(errno), {}};
    if (path.size() == 1 && RootEntryCount() >= volume_->geometry.root_entries) {
      return {MediumStatus::kDirectoryFull, {}};
    }
    KeepDirectoryTime keep(dir_fd);
    fd = UniqueFd(openat(dir_fd, host.c_str(), O_RDWR | O_CREAT | O_EXCL | kOpenFlags, 0666));
    if (!fd.valid()) return {StatusFromErrno(errno), {}};
    if (fstat(fd.get(), &st) != 0) return {StatusFromErrno(errno), {}};
  }
  ++volume_->changes;
  if (MediumStatus s = WriteAttributes(*volume_, fd.get(), attributes); s != MediumStatus::kOk) {
    return {s, {}};
  }
  if (MediumStatus s = SetHostStamp(fd.get(), nullptr, stamp); s != MediumStatus::kOk) {
    return {s, {}};
  }
  std::shared_ptr<FileState> state = volume_->StateOf(st);
  state->size_bytes = 0;
  return {MediumStatus::kOk, std::make_unique<HostFile>(volume_, std::move(fd), std::move(state))};
}

MediumResult<std::unique_ptr<MediumFile>> HostFolder::OpenFile(const DosPath& path, bool writable) {
  if (path.empty()) return {MediumStatus::kAccessDenied, {}};
  MediumResult<OpenDir> parent = OpenParent(*volume_, path, DirectoryUse::kLookUp);
  if (!parent.ok()) return {parent.status, {}};
  const std::string host = HostNameOf(path.back());
  if (host.empty()) return {MediumStatus::kNotFound, {}};
  UniqueFd fd(
      openat(parent.value.get(), host.c_str(), (writable ? O_RDWR : O_RDONLY) | kOpenFlags));
  if (!fd.valid()) return {StatusFromErrno(errno), {}};
  struct stat st {};
  if (fstat(fd.get(), &st) != 0) return {StatusFromErrno(errno), {}};
  if (S_ISDIR(st.st_mode)) return {MediumStatus::kAccessDenied, {}};
  if (!S_ISREG(st.st_mode)) return {MediumStatus::kNotFound, {}};
  return {MediumStatus::kOk,
          std::make_unique<HostFile>(volume_, std::move(fd), volume_->StateOf(st))};
}

MediumStatus HostFolder::MakeDirectory(const DosPath& path, DosStamp stamp) {
  if (path.empty()) return MediumStatus::kExists;
  MediumResult<OpenDir> parent = OpenParent(*volume_, path);
  if (!parent.ok()) return parent.status;
  const int dir_fd = parent.value.get();
  const std::string host = HostNameOf(path.back());
  if (host.empty()) return MediumStatus::kAccessDenied;
  struct stat st {};
  if (fstatat(dir_fd, host.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) return MediumStatus::kExists;
  if (path.size() == 1 && RootEntryCount() >= volume_->geometry.root_entries) {
    return MediumStatus::kDirectoryFull;
  }
  if (volume_->FreeClusters() < 1) return MediumStatus::kDiskFull;
  KeepDirectoryTime keep(dir_fd);
  if (mkdirat(dir_fd, host.c_str(), 0777) != 0) return StatusFromErrno(errno);
  volume_->Take(1);
  ++volume_->changes;
  return SetHostStamp(dir_fd, host.c_str(), stamp);
}

MediumStatus HostFolder::RemoveDirectory(const DosPath& path) {
  return RemoveEntry(*volume_, path, true);
}

MediumStatus HostFolder::DeleteFile(const DosPath& path) {
  return RemoveEntry(*volume_, path, false);
}

MediumStatus HostFolder::Rename(const DosPath& from, const DosPath& to) {
  if (from.empty() || to.empty()) return MediumStatus::kAccessDenied;
  MediumResult<OpenDir> from_dir = OpenParent(*volume_, from);
  if (!from_dir.ok()) return from_dir.status;
  MediumResult<OpenDir> to_dir = OpenParent(*volume_, to);
  if (!to_dir.ok()) return to_dir.status;
  MediumResult<DirEntry> entry = StatAt(*volume_, from_dir.value.get(), from.back());
  if (!entry.ok()) return entry.status;
  const std::string from_host = HostNameOf(from.back());
  const std::string to_host = HostNameOf(to.back());
  if (to_host.empty()) return MediumStatus::kAccessDenied;
  struct stat st {};
  if (fstatat(to_dir.value.get(), to_host.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
    return MediumStatus::kExists;
  }
  const bool same_directory = std::equal(from.begin(), from.end() - 1, to.begin(), to.end() - 1);
  if (to.size() == 1 && !same_directory && RootEntryCount() >= volume_->geometry.root_entries) {
    return MediumStatus::kDirectoryFull;
  }
  KeepDirectoryTime keep_from(from_dir.value.get());
  KeepDirectoryTime keep_to(to_dir.value.get());
  if (renameat2(from_dir.value.get(), from_host.c_str(), to_dir.value.get(), to_host.c_str(),
                RENAME_NOREPLACE) != 0) {
    return StatusFromErrno(errno);
  }
  ++volume_->changes;
  return MediumStatus::kOk;
}

MediumStatus HostFolder::SetAttributes(const DosPath& path, uint8_t attributes) {
  if (path.empty()) return MediumStatus::kAccessDenied;
  MediumResult<VisibleEntry> found = FindVisible(*volume_, path);
  if (!found.ok()) return found.status;
  UniqueFd fd = OpenEntry(found.value.parent.get(), found.value.host.c_str(), found.value.st);
  if (!fd.valid()) return StatusFromErrno(errno);
  ++volume_->changes;
  return WriteAttributes(*volume_, fd.get(), attributes);
}

MediumStatus HostFolder::SetStamp(const DosPath& path, DosStamp stamp) {
  if (path.empty()) return MediumStatus::kAccessDenied;
  MediumResult<VisibleEntry> found = FindVisible(*volume_, path);
  if (!found.ok()) return found.status;
  ++volume_->changes;
  return SetHostStamp(found.value.parent.get(), found.value.host.c_str(), stamp);
}

}  // namespace pc
