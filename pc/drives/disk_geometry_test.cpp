/*
 * Checks ComputeGeometry from three sides: the defaults for floppies, the cluster sizes for hard
 * disks, and requests that override or break the rules. Floppy and Hard build a request with at
 * most a size in it, and With sets one more field, so a test states only what differs from the
 * defaults. DataClusters is covered through the cluster counts and the sizes named in the error
 * texts.
 */
#include "pc/drives/disk_geometry.h"

#include <gtest/gtest.h>

namespace pc {
namespace {

GeometryRequest Floppy(std::optional<uint64_t> size_bytes = std::nullopt) {
  GeometryRequest r;
  r.size_bytes = size_bytes;
  return r;
}

GeometryRequest Hard(std::optional<uint64_t> size_bytes = std::nullopt) {
  GeometryRequest r = Floppy(size_bytes);
  r.hard_disk = true;
  return r;
}

// Field is deduced from the member pointer, so one helper serves each optional 32-bit field. The
// request is taken by value and returned, which lets calls nest to set several fields.
template <typename Field>
GeometryRequest With(GeometryRequest r, Field GeometryRequest::*field, uint32_t value) {
  r.*field = value;
  return r;
}

// The counts can be worked out by hand. 360K is 720 sectors; one boot sector, 7 root sectors and
// two FATs of 2 sectors leave 708, or 354 clusters of 2.
TEST(DiskGeometry, StandardFloppiesGetDosFormats) {
  struct Case {
    uint64_t size_bytes;
    uint16_t sectors_per_cluster;
    uint16_t clusters;
    uint16_t root_entries;
  } cases[] = {
      {368640, 2, 354, 112},   {737280, 2, 713, 112},   {1228800, 1, 2371, 224},
      {1474560, 1, 2847, 224}, {2949120, 2, 2863, 240},
  };
  for (const Case& c : cases) {
    GeometryResult r = ComputeGeometry(Floppy(c.size_bytes));
    ASSERT_TRUE(r.geometry) << c.size_bytes;
    EXPECT_EQ(r.geometry->bytes_per_sector, 512);
    EXPECT_EQ(r.geometry->sectors_per_cluster, c.sectors_per_cluster) << c.size_bytes;
    EXPECT_EQ(r.geometry->total_clusters, c.clusters) << c.size_bytes;
    EXPECT_EQ(r.geometry->root_entries, c.root_entries) << c.size_bytes;
  }
  // With no size given, the 1.44 MB format must come out in all four fields.
  EXPECT_EQ(ComputeGeometry(Floppy()).geometry, (DiskGeometry{512, 1, 2847, 224}));
}

TEST(DiskGeometry, HardDisksTakeMsDosClusterSizes) {
  GeometryResult standard = ComputeGeometry(Hard());
  ASSERT_TRUE(standard.geometry);
  // 33 boot and root sectors and two 64-sector FATs leave 65,374 sectors, which hold 16,343 whole
  // clusters of 4.
  EXPECT_EQ(*standard.geometry, (DiskGeometry{512, 4, 16343, 512}));  // 65,535 sectors

  // One size from each band of the cluster size table, none of them on a band's edge.
  struct Case {
    uint64_t size_bytes;
    uint16_t sectors_per_cluster;
  } cases[] = {{10u << 20, 8},   {100u << 20, 4},  {200u << 20, 8},
               {300u << 20, 16}, {600u << 20, 32}, {1500u << 20, 64}};
  for (const Case& c : cases) {
    GeometryResult r = ComputeGeometry(Hard(c.size_bytes));
    ASSERT_TRUE(r.geometry) << c.size_bytes;
    EXPECT_EQ(r.geometry->sectors_per_cluster, c.sectors_per_cluster) << c.size_bytes;
    EXPECT_LE(r.geometry->total_clusters, 65524);
  }
}

TEST(DiskGeometry, GivenFieldsWinAndImpossibleDisksAreRefused) {
  // By default 40 MB would get 4 sectors a cluster and 512 root entries, so 16 and 64 can only
  // come from the request.
  GeometryResult r =
      ComputeGeometry(With(With(Hard(40u << 20), &GeometryRequest::sectors_per_cluster, 16),
                           &GeometryRequest::root_entries, 64));
  ASSERT_TRUE(r.geometry);
  EXPECT_EQ(r.geometry->sectors_per_cluster, 16);
  EXPECT_EQ(r.geometry->root_entries, 64);

  // A refusal names a value that works, and that value does.
  struct Refusal {
    // In the first case 1 GB is refused at 4 sectors a cluster; 8 and 16 still give too many
    // clusters, and 32 gives 65,518. In the second, 17 sectors go to the boot sector, FATs and
    // root, so 18 sectors, or 9216 bytes, is the least that holds a cluster.
    GeometryRequest request;
    std::string error;
    GeometryRequest mended;
  } refusals[] = {
      {With(Hard(1u << 30), &GeometryRequest::sectors_per_cluster, 4),
       "the disk needs more than 65524 clusters: give spc=32 or more",
       With(Hard(1u << 30), &GeometryRequest::sectors_per_cluster, 32)},
      {Floppy(2048), "the disk is too small to hold any data: give size=9216 or more",
       Floppy(9216)},
      {With(With(Floppy(), &GeometryRequest::bytes_per_sector, 1024),
            &GeometryRequest::sectors_per_cluster, 128),
       "clusters cannot exceed 64 KB: give spc=64 or less",
       With(With(Floppy(), &GeometryRequest::bytes_per_sector, 1024),
            &GeometryRequest::sectors_per_cluster, 64)},
      {With(With(Hard(uint64_t{1} << 31), &GeometryRequest::bytes_per_sector, 128),
            &GeometryRequest::sectors_per_cluster, 8),
       "the disk needs more than 65524 clusters even with spc=128: give size=1073840384 or less",
       With(With(Hard(1073840384), &GeometryRequest::bytes_per_sector, 128),
            &GeometryRequest::sectors_per_cluster, 128)},
  };
  for (const Refusal& refusal : refusals) {
    GeometryResult refused = ComputeGeometry(refusal.request);
    EXPECT_FALSE(refused.geometry);
    // The whole text is compared, so a change to the wording or to the layout sums shows up here.
    EXPECT_EQ(refused.error, refusal.error);
    EXPECT_TRUE(ComputeGeometry(refusal.mended).geometry) << refusal.error;
  }
  EXPECT_FALSE(ComputeGeometry(With(Floppy(), &GeometryRequest::bytes_per_sector, 500)).geometry);
  EXPECT_FALSE(ComputeGeometry(With(Floppy(), &GeometryRequest::sectors_per_cluster, 3)).geometry);
  // A given 0 counts as set, so it is refused and not replaced by the default of 224.
  EXPECT_FALSE(ComputeGeometry(With(Floppy(), &GeometryRequest::root_entries, 0)).geometry);
}

}  // namespace
}  // namespace pc
