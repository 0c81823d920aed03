#include "world/media.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <system_error>
#include <vector>

#include "convert/log_file.h"
#include "convert/scrambler.h"
#include "convert/user_file.h"
#include "launcher/launcher.h"
#include "pc/dos_call.h"
#include "pc/machine.h"
#include "qvcopy/qvcopy.h"
#include "world/bmoat_standin.h"
#include "world/disk_images.h"

namespace world {

namespace {

using Bytes = std::vector<uint8_t>;

Bytes Text(std::string_view s) {
  return Bytes(s.begin(), s.end());
}

void Put16(Bytes& b, uint16_t v) {
  b.push_back(static_cast<uint8_t>(v));
  b.push_back(static_cast<uint8_t>(v >> 8));
}

// A .COM stand-in for the screen blanker: under DOS it prints its notice and ends (INT 20h).
Bytes ScreenBlankerCom() {
  std::string_view notice = "Quorvane screen blanker (stand-in)\r\n$";
  Bytes b = {0xBA, 0x09, 0x01,  // mov dx, 0109h (the notice, behind the code)
             0xB4, 0x09,        // mov ah, 09h
             0xCD, 0x21,        // int 21h
             0xCD, 0x20};       // int 20h
  for (char c : notice) b.push_back(static_cast<uint8_t>(c));
  return b;
}

// The screen blanker's picture: one 80x25 text screen of characters and attributes.
Bytes ScreenBlankerPicture() {
  Bytes b;
  std::string_view text = "  Quorvane  ";
  for (int i = 0; i < 80 * 25; ++i) {
    b.push_back(static_cast<uint8_t>(text[static_cast<size_t>(i) % text.size()]));
    b.push_back(0x01);
  }
  return b;
}

// The password file: a count of entries, none on a fresh disk.
Bytes EmptyKeysFile() {
  Bytes b;
  Put16(b, 0);
  return b;
}

std::array<uint8_t, 12> Field(std::string_view s) {
  std::array<uint8_t, 12> f{};
  std::memcpy(f.data(), s.data(), std::min<size_t>(s.size(), 11));
  return f;
}

// A user file with one record per entry, `fields` fields of 12 bytes per record.
Bytes UserFile(const std::vector<std::vector<std::string_view>>& users, int fields) {
  Bytes b;
  Put16(b, static_cast<uint16_t>(users.size()));
  for (const auto& u : users) {
    for (int i = 0; i < fields; ++i) {
      auto f = Field(i < static_cast<int>(u.size()) ? u[static_cast<size_t>(i)] : "");
      b.insert(b.end(), f.begin(), f.end());
    }
  }
  return b;
}

convert::LogRecord PlainLogRecord(std::string_view name, std::string_view date,
                                  std::string_view time, char flag) {
  convert::LogRecord r{};
  std::memcpy(r.data() + convert::kLogName.offset, name.data(), std::min<size_t>(name.size(), 11));
  std::memcpy(r.data() + convert::kLogDate.offset, date.data(), std::min<size_t>(date.size(), 8));
  std::memcpy(r.data() + convert::kLogTime.offset, time.data(), std::min<size_t>(time.size(), 8));
  r[convert::kLogFlagOffset] = static_cast<uint8_t>(flag);
  return r;
}

Bytes LogFile(const std::vector<convert::LogRecord>& records) {
  Bytes b;
  Put16(b, static_cast<uint16_t>(records.size()));
  for (const auto& r : records) b.insert(b.end(), r.begin(), r.end());
  return b;
}

// Settings in the current format: each line one setting scrambled at its own length, CR LF.
Bytes CurrentSettings(std::initializer_list<std::string_view> settings) {
  std::string s;
  for (std::string_view setting : settings) {
    s += convert::Scramble(setting, static_cast<int>(setting.size()));
    s += "\r\n";
  }
  return Text(s);
}

MediaFile Program(std::string name, const pc::ProgramInfo& info) {
  return {std::move(name), pc::BuildProgramFile(info)};
}

void RunStandIn(pc::ProgramContext& ctx, const std::string& tag) {
  std::string line =
      "Quorvane " + tag + " (stand-in): the product itself is not part of this PC.\r\n";
  pc::Regs r;
  r.ax = 0x4000;
  r.bx = 1;
  r.cx = static_cast<uint16_t>(line.size());
  r.ds_host = reinterpret_cast<uint8_t*>(line.data());
  pc::DosCall(ctx.machine, r);
  pc::Regs end;
  end.ax = 0x4C00;
  pc::DosCall(ctx.machine, end);
}

// The nine installed files but the data files, which differ between the disk and an earlier
// installation.
std::vector<MediaFile> ProductPrograms() {
  std::vector<MediaFile> files;
  for (const char* tag : {"QV", "QVMAIN", "QVNOTES"})
    files.push_back(Program(std::string(tag) + ".EXE", ProductStandIn(tag)));
  files.push_back({"QVDIM.COM", ScreenBlankerCom()});
  files.push_back({"QVSAVE.SCR", ScreenBlankerPicture()});
  return files;
}

// The files as a host folder: each written whole, its modification time the stamp's.
std::string WriteFolder(const std::filesystem::path& dir, const std::vector<MediaFile>& files,
                        pc::DosStamp stamp) {
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (ec) return "cannot create " + dir.string() + ": " + ec.message();
  timespec times[2] = {};
  times[0].tv_nsec = UTIME_OMIT;
  times[1].tv_sec = static_cast<time_t>(pc::DosStampToUnixSeconds(stamp));
  for (const MediaFile& file : files) {
    const std::filesystem::path path = dir / file.name;
    {
      std::ofstream out(path, std::ios::binary | std::ios::trunc);
      out.write(reinterpret_cast<const char*>(file.bytes.data()),
                static_cast<std::streamsize>(file.bytes.size()));
      out.close();
      if (!out) return "cannot write " + path.string();
    }
    if (utimensat(AT_FDCWD, path.c_str(), times, 0) != 0)
      return "cannot stamp " + path.string() + ": " + std::strerror(errno);
  }
  return {};
}

}  // namespace

pc::ProgramInfo ProductStandIn(const std::string& tag) {
  return {tag, [tag](pc::ProgramContext& ctx) { RunStandIn(ctx, tag); }, {}};
}

std::vector<MediaFile> QuorvaneDiskFiles() {
  std::vector<MediaFile> files = {Program("INSTALL.EXE", launcher::InstallProgram()),
                                  Program("QVCOPY.EXE", qvcopy::QvCopyProgram())};
  for (MediaFile& f : ProductPrograms()) files.push_back(std::move(f));
  files.push_back({"QVKEYS.DBF", EmptyKeysFile()});
  files.push_back({"QVUSERS.DBF",
                   UserFile({{"SuperUser", "SUPERVISOR", "ALL"}}, convert::kUserFieldsPerRecord)});
  files.push_back(
      {"QVPROF", CurrentSettings({"colorMode=1", "qvpassDir=C:\\QVMAIN", "minPasswordLen=3",
                                  "blankDelay=300", "logEnabled=1"})});
  files.push_back({"QVLOG", LogFile({convert::FirstLogRecord()})});
  return files;
}

std::vector<MediaFile> BootmoatDiskFiles() {
  return {Program("BMOAT.EXE", BmoatStandIn())};
}

std::vector<MediaFile> EarlierInstallationFiles() {
  std::vector<MediaFile> files = ProductPrograms();
  files.push_back({"QVKEYS.DBF", EmptyKeysFile()});
  // Three fields a record, plain settings separated by white space, plain log records.
  files.push_back({"QVUSERS.DBF",
                   UserFile({{"SuperUser", "SUPERVISOR", "ALL"}, {"MARY", "ACCOUNTS", "C:"}}, 3)});
  files.push_back(
      {"QVPROF",
       Text("colorMode=0\r\nqvpassDir=C:\\QVMAIN\r\nminPasswordLen=3  blankDelay=120\r\n")});
  files.push_back({"QVLOG", LogFile({PlainLogRecord("SuperUser", "10/01/91", "12:00:00", 'Y'),
                                     PlainLogRecord("MARY", "03/14/94", "08:59:30", 'N')})});
  return files;
}

std::string WriteQuorvaneDisk(const std::filesystem::path& dir) {
  return WriteFolder(dir, QuorvaneDiskFiles(), kReleaseStamp);
}

std::string WriteBootmoatDisk(const std::filesystem::path& dir) {
  return WriteFolder(dir, BootmoatDiskFiles(), kReleaseStamp);
}

std::string WriteEarlierInstallation(const std::filesystem::path& dir) {
  return WriteFolder(dir, EarlierInstallationFiles(), kEarlierReleaseStamp);
}

std::string WriteMedia(const std::filesystem::path& dir) {
  std::string err = WriteQuorvaneDisk(dir / "quorvane");
  if (err.empty()) err = WriteBootmoatDisk(dir / "bootmoat");
  if (err.empty()) err = WriteEarlierInstallation(dir / "earlier");
  if (err.empty()) err = WriteMediaImages(dir);
  return err;
}

}  // namespace world
