#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "pc/drives/dos_stamp.h"
#include "pc/programs.h"

namespace world {

// The media of the demo and the tests, as host folders:
//   quorvane/  the Quorvane program disk: INSTALL.EXE, QVCOPY.EXE and the nine installed files,
//              the data files in the current format
//   bootmoat/  the Bootmoat disk: BMOAT.EXE
//   earlier/   the folder of an earlier installation: the program files and the data files in the
//              earlier format, for the update path
// and the two disks as 1.44 MB floppy images beside them, quorvane.img and bootmoat.img
// (WriteMediaImages). Every file carries its release's stamp, so every set written, here or
// by the web module, is the same to the byte.
// Returns an empty string, or what went wrong.
std::string WriteMedia(const std::filesystem::path& dir);

// The release the Quorvane and Bootmoat disks are: 1 March 1994, 02:00:00, the hour the version
// (2.0), as makers stamped a release. Its files carry this stamp whoever copies the disk and
// whenever; the two floppies' serial numbers are made from it. Before the headless clock's
// 15 March 1994, so the files a run writes are newer than the disk's.
inline constexpr pc::DosStamp kReleaseStamp = pc::MakeDosStamp(1994, 3, 1, 2, 0, 0);

// The earlier release, whose installation the update path starts from: 2 September 1991,
// 01:00:00 (version 1.0), before its log's first record.
inline constexpr pc::DosStamp kEarlierReleaseStamp = pc::MakeDosStamp(1991, 9, 2, 1, 0, 0);

// One file of a disk: its DOS name ("QV.EXE", "QVPROF") and its bytes. Every file of the media
// is an archive file in the root.
struct MediaFile {
  std::string name;
  std::vector<uint8_t> bytes;
};

// The AUTOEXEC.BAT of the demo's fresh hard disk C: (and the web page's).
inline constexpr std::string_view kHardDiskAutoexec =
    "@ECHO OFF\r\nPROMPT $P$G\r\nPATH C:\\;C:\\DOS\r\n";

// What each disk holds; the folders and the images are written from these.
std::vector<MediaFile> QuorvaneDiskFiles();
std::vector<MediaFile> BootmoatDiskFiles();
std::vector<MediaFile> EarlierInstallationFiles();

std::string WriteQuorvaneDisk(const std::filesystem::path& dir);
std::string WriteBootmoatDisk(const std::filesystem::path& dir);
std::string WriteEarlierInstallation(const std::filesystem::path& dir);

// The product's own programs are not part of this system; the disk carries stand-ins that say
// what they are and end. Their tags are QV, QVMAIN and QVNOTES.
pc::ProgramInfo ProductStandIn(const std::string& tag);

}  // namespace world
