#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "pc/programs.h"

namespace world {

// The media of the demo and the tests, as host folders:
//   quorvane/  the Quorvane program disk: INSTALL.EXE, QVCOPY.EXE and the nine installed files,
//              the data files in the current format
//   bootmoat/  the Bootmoat disk: BMOAT.EXE
//   earlier/   the folder of an earlier installation: the program files and the data files in the
//              earlier format, for the update path
// and the two disks as 1.44 MB floppy images beside them, quorvane.img and bootmoat.img
// (WriteMediaImages).
// Returns an empty string, or what went wrong.
std::string WriteMedia(const std::filesystem::path& dir);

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
