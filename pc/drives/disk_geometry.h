#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "pc/drives/medium.h"

namespace pc {

// What a drive's configuration may fix about its medium; the rest follows DOS's formats.
struct GeometryRequest {
  bool hard_disk = false;
  std::optional<uint64_t> size_bytes;
  std::optional<uint32_t> bytes_per_sector;
  std::optional<uint32_t> sectors_per_cluster;
  std::optional<uint32_t> root_entries;
};

struct GeometryResult {
  std::optional<DiskGeometry> geometry;
  std::string error;  // why the request cannot be a DOS disk
};

// Floppies default to 1.44 MB (512 bytes a sector, 1 sector a cluster, 2847 clusters, 224
// root entries); the standard 360K, 720K, 1.2M and 2.88M sizes get their own formats. Hard
// disks default to 65,535 sectors of 512 bytes (DOS 3.3's largest partition), 512 root entries
// and the cluster size MS-DOS gives a partition of that size. Data clusters are what is left
// after one boot sector, two FAT copies and the root directory.
GeometryResult ComputeGeometry(const GeometryRequest& request);

// The number of data clusters of a FAT disk laid out from these numbers.
uint32_t DataClusters(uint64_t total_sectors, uint32_t bytes_per_sector,
                      uint32_t sectors_per_cluster, uint32_t root_entries);

}  // namespace pc
