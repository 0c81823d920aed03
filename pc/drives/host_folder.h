#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "pc/drives/drive.h"
#include "pc/drives/medium.h"

namespace pc {

struct HostVolume;

// A medium kept in a host folder.
//
// Names: an entry is visible to DOS only when its host name is a valid 8.3 name in stored form
// (upper case, no truncation, no trailing dot) and it is a regular file or a directory.
// Symbolic links, devices, sockets, FIFOs, lower-case names and long names are not there for
// DOS: they are never listed, opened, followed, replaced or counted. Every path is resolved
// one component at a time from the folder's own descriptor, refusing symbolic links, so no DOS
// path can lead out of the folder.
//
// Attributes: kept in the extended attribute user.dos.attr as text ("0x21"). For files the
// host write bits are the read-only bit (no write bit: read-only; clearing read-only gives
// the owner write permission back); hidden, system and archive come from the extended
// attribute, and a file without one is an archive file. A directory's bits all come from the
// extended attribute; its host write bits are left alone, because DOS does not stop anyone
// from adding files to a read-only directory.
//
// Stamps: the host modification time in UTC, in DOS's two-second steps.
//
// Order: entries list sorted by their 11-byte FCB names, "." and ".." first in subdirectories.
//
// Host calls: nothing about the folder's contents is kept between calls, so whatever another
// program changes there is seen at the next call. A path is looked up in one openat2 beneath
// the folder (no link followed, no way out) where the host has it, and attributes are read by
// name with getxattrat; otherwise one component and one entry at a time. An open file's size is
// kept with the file (shared by all its handles), not asked of the host at every call.
//
// Space: the geometry's clusters are the capacity. Used clusters are the visible files' sizes
// rounded up to clusters plus one cluster per subdirectory, counted when first needed (free
// space asked for, a file growing) and from then on kept up to date by every operation made
// through the medium.
//
// Its parts: host_lookup.* the confined lookup, host_directory.* reading directories,
// host_attributes.* the attribute store and stamps, host_file.* an open file, host_volume.h
// what the medium and its files share.
class HostFolder : public Medium {
 public:
  struct MountResult {
    std::shared_ptr<HostFolder> medium;  // null when the folder cannot be used
    std::string error;
  };
  static MountResult Mount(const std::filesystem::path& folder, const DiskGeometry& geometry);

  DiskGeometry Geometry() const override;
  uint32_t FreeClusters() override;
  std::string Identity() const override;
  std::optional<uint64_t> ChangeCount() const override;

  MediumResult<DirEntry> Stat(const DosPath& path) override;
  MediumResult<std::vector<DirEntry>> List(const DosPath& directory) override;
  MediumResult<std::unique_ptr<MediumFile>> CreateFile(const DosPath& path, uint8_t attributes,
                                                       DosStamp stamp) override;
  MediumResult<std::unique_ptr<MediumFile>> OpenFile(const DosPath& path, bool writable) override;
  MediumStatus MakeDirectory(const DosPath& path, DosStamp stamp) override;
  MediumStatus RemoveDirectory(const DosPath& path) override;
  MediumStatus DeleteFile(const DosPath& path) override;
  MediumStatus Rename(const DosPath& from, const DosPath& to) override;
  MediumStatus SetAttributes(const DosPath& path, uint8_t attributes) override;
  MediumStatus SetStamp(const DosPath& path, DosStamp stamp) override;

  uint64_t used_clusters() const;

  explicit HostFolder(std::shared_ptr<HostVolume> volume) : volume_(std::move(volume)) {}

 private:
  uint32_t RootEntryCount();

  std::shared_ptr<HostVolume> volume_;
};

// Host folders as the media of a drive table: DriveTable(HostFolders()).
FolderMedia HostFolders();

}  // namespace pc
