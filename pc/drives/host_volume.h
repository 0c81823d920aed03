#pragma once

#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "pc/drives/host_attributes.h"
#include "pc/drives/host_lookup.h"
#include "pc/drives/medium.h"

namespace pc {

// What the open files of one host file share: DOS keeps one size for all handles of a file.
// Small reads come from a block read ahead, as DOS reads a sector into its buffers: the bytes of
// the file from read_ahead_at, kept equal to the file by every write and resize through the
// medium (a host program's change to an open file shows once the reads move past the block, as
// its size shows only to a file opened anew). Writes are never held back.
struct HostFileState {
  static constexpr size_t kReadAheadBytes = 4096;

  uint32_t size_bytes = 0;
  uint32_t read_ahead_at = 0;
  std::vector<uint8_t> read_ahead;
};

// What a host folder medium and its open files share: the folder's root, the attribute store,
// the space count and the open files.
struct HostVolume {
  explicit HostVolume(UniqueFd root_fd) : root(std::move(root_fd)) {}

  HostRoot root;
  HostAttributeStore attributes;
  DiskGeometry geometry;
  std::string identity;
  // Counted when first needed (walking the whole folder), then kept up to date.
  std::optional<uint64_t> used_clusters;
  // Changes made through the medium and its files (ChangeCount).
  uint64_t changes = 0;
  // The open files, by host inode.
  std::map<std::pair<dev_t, ino_t>, std::weak_ptr<HostFileState>> files;

  uint64_t ClustersFor(uint64_t bytes) const { return geometry.ClustersFor(bytes); }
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

  // The state the open files of the host file st share, made by the first of them.
  std::shared_ptr<HostFileState> StateOf(const struct stat& st);
};

}  // namespace pc
