#include "convert/data_conversion.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "convert/scrambler.h"
#include "harness/test_pc.h"
#include "pc/dosfs/dos_file_calls.h"
#include "pc/drives/drive.h"
#include "pc/drives/host_folder.h"
#include "pc/kernel/kernel.h"
#include "pc/machine.h"

namespace convert {
namespace {

using Bytes = std::vector<uint8_t>;
using Files = std::map<std::string, Bytes>;

Bytes AsBytes(std::string_view text) {
  return {text.begin(), text.end()};
}

void Append(Bytes& bytes, std::string_view text, std::size_t size) {
  std::string field(text);
  field.resize(size, '\0');
  bytes.insert(bytes.end(), field.begin(), field.end());
}

struct LogLine {
  std::string name, date, time;
  char flag;
};

// The log layout: count, then per record name (12 bytes), date (9), time (9) and flag, the three
// texts plain or scrambled to widths 11, 8 and 8.
Bytes Log(uint16_t count, const std::vector<LogLine>& records, bool scrambled) {
  Bytes bytes = {static_cast<uint8_t>(count), static_cast<uint8_t>(count >> 8)};
  for (const LogLine& r : records) {
    Append(bytes, scrambled ? Scramble(r.name, 11) : r.name, 12);
    Append(bytes, scrambled ? Scramble(r.date, 8) : r.date, 9);
    Append(bytes, scrambled ? Scramble(r.time, 8) : r.time, 9);
    bytes.push_back(static_cast<uint8_t>(r.flag));
  }
  return bytes;
}

// A user file of records with the given fields each, every field a distinct text.
Bytes Users(int16_t count, int fields, int records, std::size_t field_bytes = 12) {
  Bytes bytes = {static_cast<uint8_t>(count), static_cast<uint8_t>(count >> 8)};
  for (int r = 0; r < records; ++r) {
    for (int f = 0; f < fields; ++f) {
      Append(bytes, "U" + std::to_string(r) + "F" + std::to_string(f), field_bytes);
    }
  }
  return bytes;
}

// The same records widened to nine fields, the added ones all zero.
Bytes WidenedUsers(int16_t count, int fields, int records) {
  Bytes bytes = {static_cast<uint8_t>(count), static_cast<uint8_t>(count >> 8)};
  for (int r = 0; r < records; ++r) {
    for (int f = 0; f < 9; ++f) {
      Append(bytes, f < fields ? "U" + std::to_string(r) + "F" + std::to_string(f) : "", 12);
    }
  }
  return bytes;
}

std::string Lines(const std::vector<std::string>& settings) {
  std::string text;
  for (const std::string& s : settings) text += Scramble(s, static_cast<int>(s.size())) + "\r\n";
  return text;
}

const std::vector<LogLine> kLogRecords = {{"SuperUser", "10/01/91", "12:00:00", 'Y'},
                                          {"ANNA", "03/14/90", "08:15:00", 'N'},
                                          {"BARTHOLOMEW", "12/31/90", "23:59:59", 'Y'}};

// An earlier installation's three data files and what the conversion makes of them.
Files EarlierFiles() {
  Bytes log = Log(3, kLogRecords, false);
  Append(log, "behind the last record", 23);
  Bytes users = Users(2, 3, 2);
  Append(users, "left over", 20);  // behind the last whole record
  return {{"QVLOG", log},
          {"QVUSERS.DBF", users},
          {"QVPROF", AsBytes("colorMode=1\r\n  minPasswordLen=3\r\n\r\nqvpassDir=C:\\QVMAIN\r\n"
                             "\x1A")}};
}

Files ConvertedFiles() {
  return {{"QVLOG", Log(3, kLogRecords, true)},
          {"QVUSERS.DBF", WidenedUsers(2, 3, 2)},
          {"QVPROF", AsBytes(Lines({"colorMode=1", "minPasswordLen=4", "qvpassDir=C:\\QVMAIN"}))}};
}

class DataConversionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = builder_.Drive('C') / "QVMAIN";
    std::filesystem::create_directories(folder_);
  }

  void Put(const Files& files) {
    for (const auto& [name, bytes] : files) {
      std::ofstream(folder_ / name, std::ios::binary)
          .write(reinterpret_cast<const char*>(bytes.data()), static_cast<long>(bytes.size()));
    }
  }

  // A new PC over a directory that holds exactly these files.
  void Fresh(const Files& files, std::vector<std::string> faults = {}) {
    machine_.reset();
    faults_ = std::move(faults);
    std::filesystem::remove_all(folder_);
    std::filesystem::create_directories(folder_);
    Put(files);
  }

  // Every file in the directory with its content.
  Files Folder() const {
    Files files;
    for (const auto& entry : std::filesystem::directory_iterator(folder_)) {
      std::ifstream in(entry.path(), std::ios::binary);
      files[entry.path().filename().string()] =
          Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    return files;
  }

  // The PC, built at first use: C: is a hard disk on the host folder, with the fault rules of
  // faults_, and the current drive.
  pc::Machine& Machine() {
    if (!machine_) {
      machine_ = builder_.Build('C');
      pc::DriveTable drives(pc::HostFolders());
      pc::DriveConfig hard_disk;
      hard_disk.kind = pc::DriveKind::kHard;
      hard_disk.path = folder_.parent_path();
      EXPECT_EQ(drives.Configure('C', hard_disk), "");
      for (const std::string& fault : faults_) EXPECT_EQ(drives.AddFault(fault), "");
      auto calls = std::make_unique<pc::DosFileCalls>(*machine_, std::move(drives));
      calls->file_system().SelectDisk(2);
      pc::KernelOf(*machine_).SetDriveLayer(std::move(calls));
    }
    return *machine_;
  }

  ConversionResult Convert(std::string_view directory) {
    buffer_.fill('\0');
    std::copy(directory.begin(), directory.end(), buffer_.begin());
    return ConvertDataFiles(Machine(), buffer_);
  }

  std::string BufferText() const { return std::string(buffer_.data()); }

  void ChangeDirectory(const char* path) {
    std::string name(path);
    pc::Regs r;
    r.ax = 0x3B00;
    r.ds_host = reinterpret_cast<uint8_t*>(name.data());
    Machine().Int(0x21, r);
    ASSERT_FALSE(r.carry()) << "error " << r.ax;
  }

  // A disk error is answered with Fail, as a program's own INT 24h handler would, so that the
  // call fails instead of the prompt waiting for a key.
  void FailCriticalErrors() {
    const pc::FarPtr handler =
        Machine().RegisterHandler([](pc::Regs& r) { r.set_al(3); }, 0, "fail critical errors");
    Machine().SetVector(0x24, handler);
  }

  std::vector<std::string> faults_;
  harness::PcBuilder builder_;
  std::filesystem::path folder_;
  std::unique_ptr<pc::Machine> machine_;
  DirectoryBuffer buffer_{};
};

TEST_F(DataConversionTest, ConvertsAnEarlierInstallationByteForByte) {
  struct Case {
    const char* directory;
    const char* after;
  };
  const Case kCases[] = {{"C:\\QVMAIN", "C:\\QVMAIN\\"}, {"C:\\QVMAIN\\", "C:\\QVMAIN\\"}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.directory);
    Put(EarlierFiles());
    EXPECT_EQ(Convert(c.directory), kConverted);
    EXPECT_EQ(BufferText(), c.after);
    EXPECT_EQ(Folder(), ConvertedFiles());  // no temporary file left
  }
}

TEST_F(DataConversionTest, EmptyDirectoryConvertsInTheCurrentDirectory) {
  Put(EarlierFiles());
  ChangeDirectory("C:\\QVMAIN");
  EXPECT_EQ(Convert(""), kConverted);
  EXPECT_EQ(BufferText(), "");
  EXPECT_EQ(Folder(), ConvertedFiles());
}

TEST_F(DataConversionTest, CurrentLogMeansNothingIsTouched) {
  Files files = EarlierFiles();
  files["QVLOG"] = Log(3, kLogRecords, true);
  Put(files);
  EXPECT_EQ(Convert("C:\\QVMAIN"), kAlreadyCurrent);
  EXPECT_EQ(Folder(), files);
}

TEST_F(DataConversionTest, EmptyLogGetsItsFirstRecord) {
  Files files = EarlierFiles();
  files["QVLOG"] = AsBytes(std::string("\0\0whatever was here", 19));
  Put(files);
  EXPECT_EQ(Convert("C:\\QVMAIN"), kConverted);
  Files expected = ConvertedFiles();
  expected["QVLOG"] = Log(1, {{"SuperUser", "10/01/91", "12:00:00", 'Y'}}, true);
  EXPECT_EQ(Folder(), expected);
}

TEST_F(DataConversionTest, CurrentUserFileAndSettingsStayAsTheyAre) {
  Files files = EarlierFiles();
  files["QVUSERS.DBF"] = WidenedUsers(3, 9, 3);
  files["QVPROF"] = AsBytes(Lines({"colorMode=0", "qvpassDir=D:\\QV"}));
  Put(files);
  EXPECT_EQ(Convert("C:\\QVMAIN"), kConverted);
  Files expected = files;
  expected["QVLOG"] = Log(3, kLogRecords, true);
  EXPECT_EQ(Folder(), expected);
}

// Each case spoils one file; the conversions before it have replaced their files, the one that
// fails and those after it leave theirs exactly as they were.
TEST_F(DataConversionTest, RefusedFilesAreLeftAsTheyWere) {
  std::string long_text;
  while (long_text.size() < 2048) long_text += "a=1\n";
  struct Case {
    const char* name;
    const char* file;
    Bytes content;
    ConversionResult code;
  };
  const Case kCases[] = {
      {"log shorter than its count", "QVLOG", Log(4, kLogRecords, false), 8},
      {"log without a whole first record", "QVLOG", Bytes{2, 0, 'A'}, 8},
      {"log without a count", "QVLOG", Bytes{2}, 8},
      {"negative user count", "QVUSERS.DBF", Users(-2, 3, 2), 7},
      {"user records too short for a field", "QVUSERS.DBF", Users(2, 1, 2, 11), 7},
      {"user records of ten fields", "QVUSERS.DBF", Users(2, 10, 2), 7},
      {"user file without a count", "QVUSERS.DBF", Bytes{}, 7},
      {"settings text of 2048 characters", "QVPROF", AsBytes(long_text), 9},
      {"setting of 127 characters", "QVPROF", AsBytes("a=1\r\nb=" + std::string(125, 'x')), 9},
  };
  const Files converted = ConvertedFiles();
  const std::vector<std::string> order = {"QVLOG", "QVUSERS.DBF", "QVPROF"};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Files files = EarlierFiles();
    files[c.file] = c.content;
    Fresh(files);
    EXPECT_EQ(Convert("C:\\QVMAIN"), c.code);
    Files expected = files;
    for (const std::string& name : order) {
      if (name == c.file) break;
      expected[name] = converted.at(name);
    }
    EXPECT_EQ(Folder(), expected);
  }
}

TEST_F(DataConversionTest, MissingFilesGiveTheirCodes) {
  const struct {
    const char* file;
    ConversionResult code;
  } kCases[] = {{"QVLOG", 2}, {"QVUSERS.DBF", 1}, {"QVPROF", 3}};
  const Files converted = ConvertedFiles();
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.file);
    Files files = EarlierFiles();
    files.erase(c.file);
    Fresh(files);
    EXPECT_EQ(Convert("C:\\QVMAIN"), c.code);
    Files expected = files;
    if (std::string(c.file) != "QVLOG") expected["QVLOG"] = converted.at("QVLOG");
    if (std::string(c.file) == "QVPROF") expected["QVUSERS.DBF"] = converted.at("QVUSERS.DBF");
    EXPECT_EQ(Folder(), expected);
  }
}

TEST_F(DataConversionTest, PathsThatDoNotFitAreRefused) {
  Put(EarlierFiles());
  // 83 characters with the backslash, plus "QVUSERS.DBF": 94, the most a path may have.
  const std::string fits = "C:\\" + std::string(79, 'D');
  const std::string too_long = fits + "D";
  RunTimeFileCalls files(Machine());
  ConversionPaths paths;
  buffer_.fill('\0');
  std::copy(fits.begin(), fits.end(), buffer_.begin());
  EXPECT_EQ(BuildConversionPaths(files, buffer_, paths), kConverted);
  EXPECT_EQ(paths.user_file, fits + "\\QVUSERS.DBF");
  EXPECT_EQ(paths.user_file.size(), 94u);

  EXPECT_EQ(Convert(too_long), kNoTemporaryName);
  EXPECT_EQ(BufferText(), too_long);
  std::string full(kDirectoryBufferChars, 'D');
  std::copy(full.begin(), full.end(), buffer_.begin());
  EXPECT_EQ(ConvertDataFiles(Machine(), buffer_), kNoTemporaryName);
  EXPECT_EQ(Folder(), EarlierFiles());
}

TEST_F(DataConversionTest, TemporaryNamesAreUnusedAndDistinct) {
  Files files = EarlierFiles();
  files["FN100000"] = AsBytes("someone else's");
  files["FN300000"] = AsBytes("someone else's too");
  Put(files);
  RunTimeFileCalls dos(Machine());
  ConversionPaths paths;
  std::string dir = "C:\\QVMAIN";
  std::copy(dir.begin(), dir.end(), buffer_.begin());
  ASSERT_EQ(BuildConversionPaths(dos, buffer_, paths), kConverted);
  EXPECT_EQ(paths.log_file, "C:\\QVMAIN\\QVLOG");
  EXPECT_EQ(paths.settings_file, "C:\\QVMAIN\\QVPROF");
  const std::set<std::string> temporary = {paths.user_temporary, paths.log_temporary,
                                           paths.settings_temporary};
  EXPECT_EQ(temporary.size(), 3u);
  for (const std::string& path : temporary) {
    ASSERT_EQ(path.size(), dir.size() + 9) << path;
    const std::string name = path.substr(dir.size() + 1);
    EXPECT_EQ(name.substr(0, 2), "fn");
    EXPECT_NE(name, "fn100000");
    EXPECT_NE(name, "fn300000");
  }
  EXPECT_EQ(Convert("C:\\QVMAIN"), kConverted);
  Files expected = ConvertedFiles();
  expected["FN100000"] = files["FN100000"];
  expected["FN300000"] = files["FN300000"];
  EXPECT_EQ(Folder(), expected);
}

TEST_F(DataConversionTest, WhatAStoppedConversionLeftIsClearedAndAMissingFileTakesItsNewContent) {
  const Files converted = ConvertedFiles();
  Files files = EarlierFiles();
  // The user file's conversion was stopped between the delete and the rename: its new content
  // is only in its temporary file. The log's was stopped while it wrote, twice.
  files.erase("QVUSERS.DBF");
  files["FN100000"] = converted.at("QVUSERS.DBF");
  files["FN200000"] = AsBytes("half a log");
  files["FN200001"] = AsBytes("half a log again");
  files["FN300001"] = AsBytes("after a gap: not the conversion's");
  files["FN400000"] = AsBytes("no conversion's digit");
  files["FNOTES.TXT"] = AsBytes("the user's");
  Put(files);
  RunTimeFileCalls dos(Machine());
  ClearStoppedConversion(dos, "C:\\QVMAIN");
  Files expected = EarlierFiles();
  expected["QVUSERS.DBF"] = converted.at("QVUSERS.DBF");
  for (const char* name : {"FN300001", "FN400000", "FNOTES.TXT"}) expected[name] = files.at(name);
  EXPECT_EQ(Folder(), expected);
}

// Faults of the disk at each step of the replace pattern. The temporary names in an empty
// directory are FN100000 (user file), FN200000 (log) and FN300000 (settings). Disk reads and
// writes are counted per call: the log reads its count and each record (1 to 4) and writes the
// same (1 to 4); the user file follows (reads 5 to 7, writes 5 to 7); then the settings file.
TEST_F(DataConversionTest, EachFailingStepGivesItsCode) {
  struct Case {
    const char* fault;
    ConversionResult code;
    int replaced;  // conversions done before the failing one
    // The failing file's new content reached its name through a copy: its rename failed.
    bool copied = false;
  };
  const Case kCases[] = {
      {"C:create:FN200000:error=5", 5, 0},
      {"C:create:FN100000:error=5", 4, 1},
      {"C:create:FN300000:error=4", 6, 2},
      {"C:read:1:device=11", 8, 0},
      {"C:read:3:device=11", 8, 0},
      {"C:read:6:device=11", 7, 1},
      {"C:read:8:device=11", 9, 2},
      {"C:full-after=60", 11, 0},
      {"C:full-after=150", 10, 1},
      // The settings file is never the one to fill the disk: the user file has given back more room
      // than the settings take.
      {"C:write:8:device=10", 12, 2},
      {"C:write:2:device=10", 11, 0},
      {"C:delete:QVLOG:error=5", 13, 0},
      {"C:delete:QVUSERS.DBF:error=5", 13, 1},
      {"C:delete:QVPROF:error=5", 14, 2},
      {"C:rename:FN200000:error=5", 14, 0, true},
      {"C:rename:FN100000:error=5", 14, 1, true},
      {"C:rename:FN300000:error=5", 13, 2, true},
  };
  const std::vector<std::string> order = {"QVLOG", "QVUSERS.DBF", "QVPROF"};
  const Files converted = ConvertedFiles();
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.fault);
    Fresh(EarlierFiles(), {c.fault});
    FailCriticalErrors();
    EXPECT_EQ(Convert("C:\\QVMAIN"), c.code);
    Files expected = EarlierFiles();
    for (int i = 0; i < c.replaced; ++i) expected[order[i]] = converted.at(order[i]);
    if (c.copied) expected[order[c.replaced]] = converted.at(order[c.replaced]);
    EXPECT_EQ(Folder(), expected);
  }
}

// A rename that fails and a copy that cannot be made either: the temporary file keeps the only
// copy of the new content, and nothing half-written has the data file's name.
TEST_F(DataConversionTest, WhenTheRenameAndTheCopyFailTheTemporaryFileKeepsTheData) {
  Fresh(EarlierFiles(), {"C:rename:FN200000:error=5", "C:write:5:device=10"});
  FailCriticalErrors();
  EXPECT_EQ(Convert("C:\\QVMAIN"), 14);
  Files expected = EarlierFiles();
  expected.erase("QVLOG");
  expected["FN200000"] = ConvertedFiles().at("QVLOG");
  EXPECT_EQ(Folder(), expected);
}

}  // namespace
}  // namespace convert
