#include "pc/host_folder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

#include "pc/unique_fd.h"

namespace pc {

struct HostFolder::Volume {
  UniqueFd root;
  DiskGeometry geometry;
  std::string identity;
  uint64_t used_clusters = 0;

  uint64_t ClustersFor(uint64_t bytes) const {
    const uint64_t cluster = geometry.cluster_bytes();
    return (bytes + cluster - 1) / cluster;
  }
  uint64_t FreeClusters() const {
    return used_clusters >= geometry.total_clusters ? 0 : geometry.total_clusters - used_clusters;
  }
  void Release(uint64_t clusters) { used_clusters -= std::min(used_clusters, clusters); }
};

namespace {

using Volume = HostFolder::Volume;

// Deep enough for any path DOS can name (128 bytes of canonical text).
constexpr int kMaxWalkDepth = 64;
constexpr int kOpenFlags = O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;

MediumStatus StatusFromErrno(int error) {
  switch (error) {
    case ENOENT:
    case ELOOP:
      return MediumStatus::kNotFound;
    case ENOTDIR:
      return MediumStatus::kPathNotFound;
    case EEXIST:
      return MediumStatus::kExists;
    case ENOTEMPTY:
      return MediumStatus::kNotEmpty;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return MediumStatus::kDiskFull;
    case EROFS:
      return MediumStatus::kWriteProtected;
    case EACCES:
    case EPERM:
    case EXDEV:
    case EISDIR:
    case EBUSY:
      return MediumStatus::kAccessDenied;
    default:
      return MediumStatus::kIoError;
  }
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

std::optional<uint8_t> ReadStoredAttributes(int fd) {
  char text[16] = {};
  ssize_t n = fgetxattr(fd, kDosAttributeXattr, text, sizeof text - 1);
  if (n <= 0) return std::nullopt;
  text[n] = '\0';
  unsigned value = 0;
  if (std::sscanf(text, "0x%x", &value) != 1 || value > 0xFF) return std::nullopt;
  return static_cast<uint8_t>(value);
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

UniqueFd OpenEntry(int dir_fd, const std::string& host, const struct stat& st) {
  int flags = O_RDONLY | kOpenFlags | (S_ISDIR(st.st_mode) ? O_DIRECTORY : 0);
  return UniqueFd(openat(dir_fd, host.c_str(), flags));
}

// Writes the attributes of the entry open on fd. A user extended attribute can only be
// written while the inode is writable, so a read-only file is made writable for the moment.
MediumStatus WriteAttributes(int fd, uint8_t attributes) {
  struct stat st {};
  if (fstat(fd, &st) != 0) return StatusFromErrno(errno);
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

MediumStatus SetFdStamp(int fd, DosStamp stamp) {
  struct timespec times[2];
  times[0].tv_sec = 0;
  times[0].tv_nsec = UTIME_OMIT;
  times[1].tv_sec = static_cast<time_t>(DosStampToUnixSeconds(stamp));
  times[1].tv_nsec = 0;
  return futimens(fd, times) == 0 ? MediumStatus::kOk : StatusFromErrno(errno);
}

// An entry of the directory open on dir_fd, if DOS can see it.
MediumResult<DirEntry> StatAt(int dir_fd, const DosName& name) {
  const std::string host = HostNameOf(name);
  if (host.empty()) return {MediumStatus::kNotFound, {}};
  struct stat st {};
  if (fstatat(dir_fd, host.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    return {StatusFromErrno(errno), {}};
  }
  if (!IsVisibleType(st)) return {MediumStatus::kNotFound, {}};
  std::optional<uint8_t> stored;
  if (UniqueFd fd = OpenEntry(dir_fd, host, st); fd.valid())
    stored = ReadStoredAttributes(fd.get());
  DirEntry entry;
  entry.name = name;
  entry.attributes = AttributesOf(st, stored);
  entry.stamp = StampOf(st);
  entry.size_bytes =
      S_ISDIR(st.st_mode) ? 0 : static_cast<uint32_t>(std::min<off_t>(st.st_size, 0xFFFFFFFF));
  return {MediumStatus::kOk, entry};
}

// Opens the directory that path names, one component at a time, never following a link.
MediumResult<UniqueFd> OpenDirectory(const Volume& volume, const DosPath& path, size_t count) {
  UniqueFd fd(openat(volume.root.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd.valid()) return {StatusFromErrno(errno), {}};
  for (size_t i = 0; i < count; ++i) {
    const std::string host = HostNameOf(path[i]);
    if (host.empty()) return {MediumStatus::kPathNotFound, {}};
    UniqueFd next(openat(fd.get(), host.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!next.valid()) {
      const MediumStatus status = StatusFromErrno(errno);
      if (status == MediumStatus::kNotFound || status == MediumStatus::kPathNotFound) {
        return {MediumStatus::kPathNotFound, {}};
      }
      return {status, {}};
    }
    fd = std::move(next);
  }
  return {MediumStatus::kOk, std::move(fd)};
}

MediumResult<UniqueFd> OpenParent(const Volume& volume, const DosPath& path) {
  return OpenDirectory(volume, path, path.size() - 1);
}

DosName SpecialName(std::string_view text) {
  DosName name;
  name.bytes.fill(' ');
  std::copy(text.begin(), text.end(), name.bytes.begin());
  return name;
}

// Visible entries of an open directory, sorted, without "." and "..".
MediumResult<std::vector<DirEntry>> ReadEntries(int dir_fd) {
  UniqueFd copy(dup(dir_fd));
  if (!copy.valid()) return {StatusFromErrno(errno), {}};
  DIR* dir = fdopendir(copy.get());
  if (dir == nullptr) return {StatusFromErrno(errno), {}};
  copy.release();
  // rewinddir: the descriptor may have been read before.
  rewinddir(dir);
  std::vector<DirEntry> entries;
  while (struct dirent* d = readdir(dir)) {
    std::optional<DosName> name = ParseHostName(d->d_name);
    if (!name) continue;
    MediumResult<DirEntry> entry = StatAt(dir_fd, *name);
    if (entry.ok()) entries.push_back(entry.value);
  }
  closedir(dir);
  std::sort(entries.begin(), entries.end(),
            [](const DirEntry& a, const DirEntry& b) { return a.name < b.name; });
  return {MediumStatus::kOk, std::move(entries)};
}

uint64_t CountUsedClusters(const Volume& volume, int dir_fd, int depth) {
  MediumResult<std::vector<DirEntry>> entries = ReadEntries(dir_fd);
  uint64_t used = 0;
  for (const DirEntry& entry : entries.value) {
    if (!entry.is_directory()) {
      used += volume.ClustersFor(entry.size_bytes);
      continue;
    }
    ++used;
    if (depth >= kMaxWalkDepth) continue;
    const std::string host = entry.name.ToString();
    UniqueFd sub(openat(dir_fd, host.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (sub.valid()) used += CountUsedClusters(volume, sub.get(), depth + 1);
  }
  return used;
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

class HostFile : public MediumFile {
 public:
  HostFile(std::shared_ptr<Volume> volume, UniqueFd fd)
      : volume_(std::move(volume)), fd_(std::move(fd)) {}

  uint32_t Size() override {
    struct stat st {};
    if (fstat(fd_.get(), &st) != 0) return 0;
    return static_cast<uint32_t>(std::min<off_t>(st.st_size, 0xFFFFFFFF));
  }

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
    volume_->used_clusters += needed;
    return MediumStatus::kOk;
  }

  MediumStatus Resize(uint32_t size_bytes) override {
    const uint32_t old_size = Size();
    const uint64_t needed = size_bytes > old_size ? Growth(old_size, size_bytes) : 0;
    if (needed > volume_->FreeClusters()) return MediumStatus::kDiskFull;
    if (ftruncate(fd_.get(), static_cast<off_t>(size_bytes)) != 0) return StatusFromErrno(errno);
    volume_->used_clusters += needed;
    if (size_bytes < old_size) {
      volume_->Release(volume_->ClustersFor(old_size) - volume_->ClustersFor(size_bytes));
    }
    return MediumStatus::kOk;
  }

  MediumStatus SetStamp(DosStamp stamp) override { return SetFdStamp(fd_.get(), stamp); }

  MediumStatus MarkArchive() override {
    struct stat st {};
    if (fstat(fd_.get(), &st) != 0) return StatusFromErrno(errno);
    const uint8_t attributes = AttributesOf(st, ReadStoredAttributes(fd_.get()));
    if (attributes & dos_attr::kArchive) return MediumStatus::kOk;
    return WriteAttributes(fd_.get(), attributes | dos_attr::kArchive);
  }

 private:
  uint64_t Growth(uint64_t old_size, uint64_t new_size) const {
    return volume_->ClustersFor(new_size) - volume_->ClustersFor(old_size);
  }

  std::shared_ptr<Volume> volume_;
  UniqueFd fd_;
};

}  // namespace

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
  volume->used_clusters = CountUsedClusters(*volume, volume->root.get(), 1);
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

uint64_t HostFolder::used_clusters() const {
  return volume_->used_clusters;
}

uint32_t HostFolder::RootEntryCount() {
  MediumResult<std::vector<DirEntry>> entries = List({});
  return static_cast<uint32_t>(entries.value.size());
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
  MediumResult<UniqueFd> parent = OpenParent(*volume_, path);
  if (!parent.ok()) return {parent.status, {}};
  return StatAt(parent.value.get(), path.back());
}

MediumResult<std::vector<DirEntry>> HostFolder::List(const DosPath& directory) {
  MediumResult<UniqueFd> dir = OpenDirectory(*volume_, directory, directory.size());
  if (!dir.ok()) return {dir.status, {}};
  MediumResult<std::vector<DirEntry>> entries = ReadEntries(dir.value.get());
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
  MediumResult<UniqueFd> parent = OpenParent(*volume_, path);
  if (!parent.ok()) return {parent.status, {}};
  const std::string host = HostNameOf(path.back());
  if (host.empty()) return {MediumStatus::kAccessDenied, {}};

  UniqueFd fd;
  struct stat st {};
  if (fstatat(parent.value.get(), host.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
    // An existing name that DOS cannot see (a link, a FIFO) is never replaced.
    if (!S_ISREG(st.st_mode)) return {MediumStatus::kAccessDenied, {}};
    fd = UniqueFd(openat(parent.value.get(), host.c_str(), O_RDWR | kOpenFlags));
    if (!fd.valid()) return {StatusFromErrno(errno), {}};
    struct stat opened {};
    if (fstat(fd.get(), &opened) != 0 || !S_ISREG(opened.st_mode)) {
      return {MediumStatus::kAccessDenied, {}};
    }
    if (ftruncate(fd.get(), 0) != 0) return {StatusFromErrno(errno), {}};
    volume_->Release(volume_->ClustersFor(static_cast<uint64_t>(opened.st_size)));
  } else {
    if (errno != ENOENT) return {StatusFromErrno(errno), {}};
    if (path.size() == 1 && RootEntryCount() >= volume_->geometry.root_entries) {
      return {MediumStatus::kDirectoryFull, {}};
    }
    KeepDirectoryTime keep(parent.value.get());
    fd = UniqueFd(
        openat(parent.value.get(), host.c_str(), O_RDWR | O_CREAT | O_EXCL | kOpenFlags, 0666));
    if (!fd.valid()) return {StatusFromErrno(errno), {}};
  }
  if (MediumStatus s = WriteAttributes(fd.get(), attributes); s != MediumStatus::kOk) {
    return {s, {}};
  }
  if (MediumStatus s = SetFdStamp(fd.get(), stamp); s != MediumStatus::kOk) return {s, {}};
  return {MediumStatus::kOk, std::make_unique<HostFile>(volume_, std::move(fd))};
}

MediumResult<std::unique_ptr<MediumFile>> HostFolder::OpenFile(const DosPath& path, bool writable) {
  if (path.empty()) return {MediumStatus::kAccessDenied, {}};
  MediumResult<UniqueFd> parent = OpenParent(*volume_, path);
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
  return {MediumStatus::kOk, std::make_unique<HostFile>(volume_, std::move(fd))};
}

MediumStatus HostFolder::MakeDirectory(const DosPath& path, DosStamp stamp) {
  if (path.empty()) return MediumStatus::kExists;
  MediumResult<UniqueFd> parent = OpenParent(*volume_, path);
  if (!parent.ok()) return parent.status;
  const std::string host = HostNameOf(path.back());
  if (host.empty()) return MediumStatus::kAccessDenied;
  struct stat st {};
  if (fstatat(parent.value.get(), host.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
    return MediumStatus::kExists;
  }
  if (path.size() == 1 && RootEntryCount() >= volume_->geometry.root_entries) {
    return MediumStatus::kDirectoryFull;
  }
  if (volume_->FreeClusters() < 1) return MediumStatus::kDiskFull;
  KeepDirectoryTime keep(parent.value.get());
  if (mkdirat(parent.value.get(), host.c_str(), 0777) != 0) return StatusFromErrno(errno);
  ++volume_->used_clusters;
  return SetStamp(path, stamp);
}

MediumStatus HostFolder::RemoveDirectory(const DosPath& path) {
  if (path.empty()) return MediumStatus::kAccessDenied;
  MediumResult<UniqueFd> parent = OpenParent(*volume_, path);
  if (!parent.ok()) return parent.status;
  MediumResult<DirEntry> entry = StatAt(parent.value.get(), path.back());
  if (!entry.ok()) return entry.status;
  if (!entry.value.is_directory()) return MediumStatus::kAccessDenied;
  const std::string host = HostNameOf(path.back());
  KeepDirectoryTime keep(parent.value.get());
  if (unlinkat(parent.value.get(), host.c_str(), AT_REMOVEDIR) != 0) {
    return errno == EEXIST ? MediumStatus::kNotEmpty : StatusFromErrno(errno);
  }
  volume_->Release(1);
  return MediumStatus::kOk;
}

MediumStatus HostFolder::DeleteFile(const DosPath& path) {
  if (path.empty()) return MediumStatus::kAccessDenied;
  MediumResult<UniqueFd> parent = OpenParent(*volume_, path);
  if (!parent.ok()) return parent.status;
  MediumResult<DirEntry> entry = StatAt(parent.value.get(), path.back());
  if (!entry.ok()) return entry.status;
  if (entry.value.is_directory()) return MediumStatus::kAccessDenied;
  const std::string host = HostNameOf(path.back());
  KeepDirectoryTime keep(parent.value.get());
  if (unlinkat(parent.value.get(), host.c_str(), 0) != 0) return StatusFromErrno(errno);
  volume_->Release(volume_->ClustersFor(entry.value.size_bytes));
  return MediumStatus::kOk;
}

MediumStatus HostFolder::Rename(const DosPath& from, const DosPath& to) {
  if (from.empty() || to.empty()) return MediumStatus::kAccessDenied;
  MediumResult<UniqueFd> from_dir = OpenParent(*volume_, from);
  if (!from_dir.ok()) return from_dir.status;
  MediumResult<UniqueFd> to_dir = OpenParent(*volume_, to);
  if (!to_dir.ok()) return to_dir.status;
  MediumResult<DirEntry> entry = StatAt(from_dir.value.get(), from.back());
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
  return MediumStatus::kOk;
}

MediumStatus HostFolder::SetAttributes(const DosPath& path, uint8_t attributes) {
  if (path.empty()) return MediumStatus::kAccessDenied;
  MediumResult<UniqueFd> parent = OpenParent(*volume_, path);
  if (!parent.ok()) return parent.status;
  const std::string host = HostNameOf(path.back());
  if (host.empty()) return MediumStatus::kNotFound;
  struct stat st {};
  if (fstatat(parent.value.get(), host.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    return StatusFromErrno(errno);
  }
  if (!IsVisibleType(st)) return MediumStatus::kNotFound;
  UniqueFd fd = OpenEntry(parent.value.get(), host, st);
  if (!fd.valid()) return StatusFromErrno(errno);
  return WriteAttributes(fd.get(), attributes);
}

MediumStatus HostFolder::SetStamp(const DosPath& path, DosStamp stamp) {
  if (path.empty()) return MediumStatus::kAccessDenied;
  MediumResult<UniqueFd> parent = OpenParent(*volume_, path);
  if (!parent.ok()) return parent.status;
  const std::string host = HostNameOf(path.back());
  if (host.empty()) return MediumStatus::kNotFound;
  struct stat st {};
  if (fstatat(parent.value.get(), host.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    return StatusFromErrno(errno);
  }
  if (!IsVisibleType(st)) return MediumStatus::kNotFound;
  struct timespec times[2];
  times[0].tv_sec = 0;
  times[0].tv_nsec = UTIME_OMIT;
  times[1].tv_sec = static_cast<time_t>(DosStampToUnixSeconds(stamp));
  times[1].tv_nsec = 0;
  if (utimensat(parent.value.get(), host.c_str(), times, AT_SYMLINK_NOFOLLOW) != 0) {
    return StatusFromErrno(errno);
  }
  return MediumStatus::kOk;
}

}  // namespace pc
