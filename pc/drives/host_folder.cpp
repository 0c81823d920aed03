/*
 * Presents a host folder as a DOS medium. Mount opens the folder and builds a HostVolume, which
 * the HostFolder and the files it opens share for geometry, cluster counts, attributes and the
 * change counter. Calls that name an entry open its parent directory, check the entry there, act
 * relative to that descriptor, and then adjust the counts. Calls that add, remove or rename
 * entries hold a KeepDirectoryTime across the host call, so that the parent's times are restored
 * on return.
 */
#include "pc/drives/host_folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include "pc/drives/host_attributes.h"
#include "pc/drives/host_directory.h"
#include "pc/drives/host_file.h"
#include "pc/drives/host_lookup.h"
#include "pc/drives/host_volume.h"
#include "pc/drives/unique_fd.h"

namespace pc {

namespace {

// Adding or removing entries moves a host directory's modification time; a DOS directory's
// stamp stays the time it was made, so the time is put back.
class KeepDirectoryTime {
 public:
  // The descriptor is borrowed and must stay open until the destructor has run; callers therefore
  // declare the guard after the OpenDir it refers to. If fstat fails, the guard does nothing.
  explicit KeepDirectoryTime(int dir_fd) : fd_(dir_fd), valid_(fstat(dir_fd, &st_) == 0) {}
  // A copy would put the old times back a second time, possibly after later changes.
  KeepDirectoryTime(const KeepDirectoryTime&) = delete;
  KeepDirectoryTime& operator=(const KeepDirectoryTime&) = delete;
  ~KeepDirectoryTime() {
    if (!valid_) return;
    // futimens sets both times, so the access time goes back to its saved value along with the
    // modification time.
    const struct timespec times[2] = {st_.st_atim, st_.st_mtim};
    futimens(fd_, times);
  }

 private:
  int fd_;
  struct stat st_ {};
  // Must stay declared after st_: members are initialized in this order, and the fstat that sets
  // valid_ fills st_, which its own initializer would otherwise zero again.
  bool valid_;
};

// Removes a file, or an empty directory when directory is set; the other kind is refused.
MediumStatus RemoveEntry(HostVolume& volume, const DosPath& path, bool directory) {
  // The empty path is the root, which cannot be removed.
  if (path.empty()) return MediumStatus::kAccessDenied;
  MediumResult<OpenDir> parent = volume.root.OpenParent(path);
  if (!parent.ok()) return parent.status;
  // Looked up before the removal, because the kind check and the size to release are needed and
  // are gone afterwards.
  MediumResult<DirEntry> entry = StatAt(volume.attributes, parent.value.get(), path.back());
  if (!entry.ok()) return entry.status;
  if (entry.value.is_directory() != directory) return MediumStatus::kAccessDenied;
  const std::string host = HostNameOf(path.back());
  KeepDirectoryTime keep(parent.value.get());
  if (unlinkat(parent.value.get(), host.c_str(), directory ? AT_REMOVEDIR : 0) != 0) {
    // For rmdir, EEXIST means that entries remain inside, not that a name is taken, so it is
    // translated here. The status is computed before the guard's destructor runs and can change
    // errno.
    return directory && errno == EEXIST ? MediumStatus::kNotEmpty : StatusFromErrno(errno);
  }
  // A directory takes one cluster.
  volume.Release(directory ? 1 : volume.ClustersFor(entry.value.size_bytes));
  ++volume.changes;
  return MediumStatus::kOk;
}

}  // namespace

uint64_t HostVolume::UsedClusters() {
  // The count is made by walking the tree when it is first needed, then kept in used_clusters. The
  // root's own level is depth 1.
  if (!used_clusters) used_clusters = CountUsedClusters(geometry, OpenDir(root.fd()), 1);
  return *used_clusters;
}

// Handles on the same inode get the same state, so growth through one is seen by the others. The
// map holds weak pointers, so a state lives as long as its handles. For a state that is still
// alive, st's size is ignored in favour of the shared one.
std::shared_ptr<HostFileState> HostVolume::StateOf(const struct stat& st) {
  std::weak_ptr<HostFileState>& slot = files[{st.st_dev, st.st_ino}];
  std::shared_ptr<HostFileState> state = slot.lock();
  if (!state) {
    // Expired slots are swept when a new state is made, which keeps the map from growing with
    // files long closed. The sweep also erases the empty slot just looked up, so the slot
    // reference is dead from here on and the map is indexed again below.
    std::erase_if(files, [](const auto& entry) { return entry.second.expired(); });
    state = std::make_shared<HostFileState>();
    state->size_bytes = static_cast<uint32_t>(std::min<off_t>(st.st_size, 0xFFFFFFFF));
    files[{st.st_dev, st.st_ino}] = state;
  }
  return state;
}

// On failure the medium is null and the error text says why; on success the text is empty.
// O_DIRECTORY makes a path to something other than a directory fail at the open.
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
  auto volume = std::make_shared<HostVolume>(std::move(root));
  volume->geometry = geometry;
  // Built from device and inode, so the same folder mounted through two different paths has one
  // identity.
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

// Moved by creating, removing and renaming entries, by stamps and attributes, and by files growing
// or being resized. A write inside a file's current size leaves it alone.
std::optional<uint64_t> HostFolder::ChangeCount() const {
  return volume_->changes;
}

// Despite const, this can walk the host tree and fill the volume's count on first use.
uint64_t HostFolder::used_clusters() const {
  return volume_->UsedClusters();
}

// Walks the root again on each call, and counts just the entries DOS can see, so other host files
// do not use up root slots.
uint32_t HostFolder::RootEntryCount() {
  uint32_t count = 0;
  ForEachVisible(OpenDir(volume_->root.fd()),
                 [&count](const DosName&, const char*, const struct stat&) { ++count; });
  return count;
}

MediumResult<DirEntry> HostFolder::Stat(const DosPath& path) {
  // The root has no entry in a parent, so one is made up: a blank name, the directory attribute
  // and the folder's own time.
  if (path.empty()) {
    struct stat st {};
    if (fstat(volume_->root.fd(), &st) != 0) return {StatusFromErrno(errno), {}};
    DirEntry root;
    root.name.bytes.fill(' ');
    root.attributes = dos_attr::kDirectory;
    root.stamp = StampOf(st);
    return {MediumStatus::kOk, root};
  }
  MediumResult<OpenDir> parent = volume_->root.OpenParent(path, DirectoryUse::kLookUp);
  if (!parent.ok()) return {parent.status, {}};
  return StatAt(volume_->attributes, parent.value.get(), path.back());
}

MediumResult<std::vector<DirEntry>> HostFolder::List(const DosPath& directory) {
  MediumResult<OpenDir> dir = volume_->root.OpenDirectory(directory, directory.size());
  if (!dir.ok()) return {dir.status, {}};
  MediumResult<std::vector<DirEntry>> entries = ReadEntries(volume_->attributes, dir.value);
  // A DOS root directory has no dot entries, so its listing is returned as it is.
  if (!entries.ok() || directory.empty()) return entries;
  struct stat st {};
  if (fstat(dir.value.get(), &st) != 0) return {StatusFromErrno(errno), {}};
  std::vector<DirEntry> with_dots;
  with_dots.reserve(entries.value.size() + 2);
  for (std::string_view dots : {".", ".."}) {
    DirEntry entry;
    entry.name = SpecialName(dots);
    entry.attributes = dos_attr::kDirectory;
    // Both dot entries carry this directory's own stamp; the parent is not consulted for "..".
    entry.stamp = StampOf(st);
    with_dots.push_back(entry);
  }
  with_dots.insert(with_dots.end(), entries.value.begin(), entries.value.end());
  return {MediumStatus::kOk, std::move(with_dots)};
}

// Opens an existing file and empties it, or makes a new one; both ways then set the attributes and
// stamp and reset the shared state. An empty file takes no clusters, so there is no free space
// check.
MediumResult<std::unique_ptr<MediumFile>> HostFolder::CreateFile(const DosPath& path,
                                                                 uint8_t attributes,
                                                                 DosStamp stamp) {
  if (path.empty()) return {MediumStatus::kAccessDenied, {}};
  MediumResult<OpenDir> parent = volume_->root.OpenParent(path);
  if (!parent.ok()) return {parent.status, {}};
  const int dir_fd = parent.value.get();
  const std::string host = HostNameOf(path.back());
  if (host.empty()) return {MediumStatus::kAccessDenied, {}};

  UniqueFd fd;
  struct stat st {};
  if (fstatat(dir_fd, host.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
    // An existing name that DOS cannot see (a link, a FIFO) is never replaced.
    if (!S_ISREG(st.st_mode)) return {MediumStatus::kAccessDenied, {}};
    fd = UniqueFd(openat(dir_fd, host.c_str(), O_RDWR | kHostOpenFlags));
    if (!fd.valid()) return {StatusFromErrno(errno), {}};
    // Checked again on the descriptor, since the name may have come to mean something else after
    // the first stat. This also has to come before the truncation: st.st_size is the old size,
    // from which the clusters to release are worked out.
    if (fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) {
      return {MediumStatus::kAccessDenied, {}};
    }
    if (ftruncate(fd.get(), 0) != 0) return {StatusFromErrno(errno), {}};
    volume_->Release(volume_->ClustersFor(static_cast<uint64_t>(st.st_size)));
  } else {
    // ENOENT alone means that the name is free; other errors say nothing about it.
    if (errno != ENOENT) return {StatusFromErrno(errno), {}};
    // A one-component path lies in the root, which has a fixed number of entries. Subdirectories
    // have no such limit here.
    if (path.size() == 1 && RootEntryCount() >= volume_->geometry.root_entries) {
      return {MediumStatus::kDirectoryFull, {}};
    }
    KeepDirectoryTime keep(dir_fd);
    // O_EXCL makes the call fail if the name has appeared since the check, rather than open what
    // is there.
    fd = UniqueFd(openat(dir_fd, host.c_str(), O_RDWR | O_CREAT | O_EXCL | kHostOpenFlags, 0666));
    if (!fd.valid()) return {StatusFromErrno(errno), {}};
    if (fstat(fd.get(), &st) != 0) return {StatusFromErrno(errno), {}};
  }
  ++volume_->changes;
  // A read-only attribute clears the host's write bits, yet this handle can still write, because
  // permission was checked when it was opened.
  if (MediumStatus s = volume_->attributes.Write(fd.get(), attributes); s != MediumStatus::kOk) {
    return {s, {}};
  }
  // Comes after the truncation, which would otherwise replace the stamp with the current time.
  if (MediumStatus s = SetHostStamp(fd.get(), nullptr, stamp); s != MediumStatus::kOk) {
    return {s, {}};
  }
  std::shared_ptr<HostFileState> state = volume_->StateOf(st);
  // Needed because st may hold the size from before the truncation, and because the state may
  // belong to handles opened earlier, whose size and read-ahead block are now out of date.
  state->size_bytes = 0;
  state->read_ahead.clear();
  return {MediumStatus::kOk, std::make_unique<HostFile>(volume_, std::move(fd), std::move(state))};
}

MediumResult<std::unique_ptr<MediumFile>> HostFolder::OpenFile(const DosPath& path, bool writable) {
  if (path.empty()) return {MediumStatus::kAccessDenied, {}};
  MediumResult<OpenDir> parent = volume_->root.OpenParent(path, DirectoryUse::kLookUp);
  if (!parent.ok()) return {parent.status, {}};
  const std::string host = HostNameOf(path.back());
  if (host.empty()) return {MediumStatus::kNotFound, {}};
  UniqueFd fd(
      openat(parent.value.get(), host.c_str(), (writable ? O_RDWR : O_RDONLY) | kHostOpenFlags));
  if (!fd.valid()) return {StatusFromErrno(errno), {}};
  struct stat st {};
  if (fstat(fd.get(), &st) != 0) return {StatusFromErrno(errno), {}};
  // The type is taken from the open descriptor, so it describes what was really opened. A
  // directory is refused as such, while other special files are reported as not there.
  if (S_ISDIR(st.st_mode)) return {MediumStatus::kAccessDenied, {}};
  if (!S_ISREG(st.st_mode)) return {MediumStatus::kNotFound, {}};
  return {MediumStatus::kOk,
          std::make_unique<HostFile>(volume_, std::move(fd), volume_->StateOf(st))};
}

MediumStatus HostFolder::MakeDirectory(const DosPath& path, DosStamp stamp) {
  if (path.empty()) return MediumStatus::kExists;
  MediumResult<OpenDir> parent = volume_->root.OpenParent(path);
  if (!parent.ok()) return parent.status;
  const int dir_fd = parent.value.get();
  const std::string host = HostNameOf(path.back());
  if (host.empty()) return MediumStatus::kAccessDenied;
  struct stat st {};
  // Links are not followed, so even a dangling link, or an entry DOS cannot see, makes the name
  // taken.
  if (fstatat(dir_fd, host.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) return MediumStatus::kExists;
  if (path.size() == 1 && RootEntryCount() >= volume_->geometry.root_entries) {
    return MediumStatus::kDirectoryFull;
  }
  // A directory is counted as one cluster, matching CountUsedClusters and what RemoveEntry gives
  // back.
  if (volume_->FreeClusters() < 1) return MediumStatus::kDiskFull;
  KeepDirectoryTime keep(dir_fd);
  if (mkdirat(dir_fd, host.c_str(), 0777) != 0) return StatusFromErrno(errno);
  volume_->Take(1);
  ++volume_->changes;
  // Stamped by name because mkdirat yields no descriptor. If this fails, the directory stays and
  // remains counted.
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
  MediumResult<OpenDir> from_dir = volume_->root.OpenParent(from);
  if (!from_dir.ok()) return from_dir.status;
  MediumResult<OpenDir> to_dir = volume_->root.OpenParent(to);
  if (!to_dir.ok()) return to_dir.status;
  // Confirms that DOS can see the source; its attributes and size are not used, since a rename
  // changes no cluster counts.
  MediumResult<DirEntry> entry = StatAt(volume_->attributes, from_dir.value.get(), from.back());
  if (!entry.ok()) return entry.status;
  const std::string from_host = HostNameOf(from.back());
  const std::string to_host = HostNameOf(to.back());
  if (to_host.empty()) return MediumStatus::kAccessDenied;
  struct stat st {};
  if (fstatat(to_dir.value.get(), to_host.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
    return MediumStatus::kExists;
  }
  // Compares the paths without their last components. Renaming B to C in the root compares two
  // empty prefixes, so they match and a full root does not matter. Moving A\B to C compares A with
  // nothing, so the move needs a free root entry.
  const bool same_directory = std::equal(from.begin(), from.end() - 1, to.begin(), to.end() - 1);
  if (to.size() == 1 && !same_directory && RootEntryCount() >= volume_->geometry.root_entries) {
    return MediumStatus::kDirectoryFull;
  }
  // Both guards save their times before the rename. When the two directories are the same, the
  // same times are simply put back twice.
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
  MediumResult<VisibleEntry> found = FindVisible(volume_->root, path);
  if (!found.ok()) return found.status;
  UniqueFd fd = OpenEntry(found.value.parent.get(), found.value.host.c_str(), found.value.st);
  if (!fd.valid()) return StatusFromErrno(errno);
  // Counted before the write, because Write can change the mode bits and still return an error.
  ++volume_->changes;
  return volume_->attributes.Write(fd.get(), attributes);
}

MediumStatus HostFolder::SetStamp(const DosPath& path, DosStamp stamp) {
  if (path.empty()) return MediumStatus::kAccessDenied;
  MediumResult<VisibleEntry> found = FindVisible(volume_->root, path);
  if (!found.ok()) return found.status;
  ++volume_->changes;
  // Works by name, so the entry need not be opened and its read or write permission does not
  // matter.
  return SetHostStamp(found.value.parent.get(), found.value.host.c_str(), stamp);
}

// Packs Mount as a callable; a failed mount passes on its null medium together with the error
// text.
FolderMedia HostFolders() {
  return [](const std::filesystem::path& folder, const DiskGeometry& geometry) {
    HostFolder::MountResult mounted = HostFolder::Mount(folder, geometry);
    return FolderMount{std::move(mounted.medium), std::move(mounted.error)};
  };
}

}  // namespace pc
