/*
 * Turns host stat results into DOS directory entries, for one name or a whole directory, and adds
 * up the clusters a tree takes. Names are looked up relative to an open directory descriptor and
 * links are not followed, so a link is judged as a link and stays invisible. Stored attributes
 * come through the caller's HostAttributeStore, which spares repeated listings the xattr reads.
 */
#include "pc/drives/host_directory.h"

#include <algorithm>

#include "pc/drives/unique_fd.h"

namespace pc {

namespace {

// Deep enough for any path DOS can name (128 bytes of canonical text).
constexpr int kMaxWalkDepth = 64;

}  // namespace

// The text must fit in name.bytes; the rest stays padded with spaces.
DosName SpecialName(std::string_view text) {
  DosName name;
  name.bytes.fill(' ');
  std::copy(text.begin(), text.end(), name.bytes.begin());
  return name;
}

DirEntry EntryOf(const DosName& name, const struct stat& st, std::optional<uint8_t> stored) {
  DirEntry entry;
  entry.name = name;
  entry.attributes = AttributesOf(st, stored);
  entry.stamp = StampOf(st);
  // DOS sizes have 32 bits, so a 5 GiB host file shows as 4294967295 bytes.
  entry.size_bytes =
      S_ISDIR(st.st_mode) ? 0 : static_cast<uint32_t>(std::min<off_t>(st.st_size, 0xFFFFFFFF));
  return entry;
}

MediumResult<DirEntry> StatAt(HostAttributeStore& attributes, int dir_fd, const DosName& name) {
  const std::string host = HostNameOf(name);
  if (host.empty()) return {MediumStatus::kNotFound, {}};
  struct stat st {};
  if (fstatat(dir_fd, host.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    return {StatusFromErrno(errno), {}};
  }
  if (!IsVisibleType(st)) return {MediumStatus::kNotFound, {}};
  return {MediumStatus::kOk, EntryOf(name, st, attributes.ReadAt(dir_fd, host.c_str(), st))};
}

MediumResult<std::vector<DirEntry>> ReadEntries(HostAttributeStore& attributes,
                                                const OpenDir& dir) {
  std::vector<DirEntry> entries;
  const bool read =
      ForEachVisible(dir, [&](const DosName& name, const char* host, const struct stat& st) {
        entries.push_back(EntryOf(name, st, attributes.ReadAt(dir.get(), host, st)));
      });
  if (!read) return {StatusFromErrno(errno), {}};
  // The host returns entries in no useful order; sorting makes listings repeatable.
  std::sort(entries.begin(), entries.end(),
            [](const DirEntry& a, const DirEntry& b) { return a.name < b.name; });
  return {MediumStatus::kOk, std::move(entries)};
}

// With 2048-byte clusters, a 1-byte file beside a subdirectory holding a 3000-byte file gives 1 +
// 1 + 2 = 4. A subdirectory that cannot be opened still counts its own cluster.
uint64_t CountUsedClusters(const DiskGeometry& geometry, const OpenDir& dir, int depth) {
  uint64_t used = 0;
  ForEachVisible(dir, [&](const DosName&, const char* host, const struct stat& st) {
    if (!S_ISDIR(st.st_mode)) {
      used += geometry.ClustersFor(static_cast<uint64_t>(st.st_size));
      return;
    }
    ++used;
    // At the limit the directory itself is counted but not entered, which bounds the recursion and
    // the descriptors held open.
    if (depth >= kMaxWalkDepth) return;
    UniqueFd sub(openat(dir.get(), host, kHostDirectoryFlags));
    if (sub.valid()) used += CountUsedClusters(geometry, OpenDir(std::move(sub)), depth + 1);
  });
  return used;
}

// The path must not be empty, as its last component is read. The result keeps the parent open so
// that callers can act on the host name relative to the same directory.
MediumResult<VisibleEntry> FindVisible(HostRoot& root, const DosPath& path) {
  MediumResult<OpenDir> parent = root.OpenParent(path, DirectoryUse::kLookUp);
  if (!parent.ok()) return {parent.status, {}};
  VisibleEntry found{std::move(parent.value), HostNameOf(path.back()), {}};
  if (found.host.empty()) return {MediumStatus::kNotFound, {}};
  if (fstatat(found.parent.get(), found.host.c_str(), &found.st, AT_SYMLINK_NOFOLLOW) != 0) {
    return {StatusFromErrno(errno), {}};
  }
  if (!IsVisibleType(found.st)) return {MediumStatus::kNotFound, {}};
  return {MediumStatus::kOk, std::move(found)};
}

}  // namespace pc
