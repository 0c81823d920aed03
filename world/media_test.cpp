#include "world/media.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <sstream>

#include "convert/log_file.h"
#include "convert/scrambler.h"
#include "convert/user_file.h"
#include "harness/fat_tools.h"
#include "harness/test_pc.h"
#include "qvcopy/shared/qvcopy_state.h"
#include "world/standard_programs.h"

namespace world {
namespace {

std::vector<uint8_t> Slurp(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// A FileList name as the host folder stores it: a name without extension has no dot.
std::string HostName(std::string_view list_name) {
  std::string s(list_name);
  if (!s.empty() && s.back() == '.') s.pop_back();
  return s;
}

TEST(Media, TheProgramDiskHoldsTheLaunchersAndTheNineFiles) {
  harness::TempDir dir;
  ASSERT_EQ(WriteMedia(dir.path()), "");
  auto disk = dir.path() / "quorvane";
  for (const char* f : {"INSTALL.EXE", "QVCOPY.EXE"})
    EXPECT_TRUE(std::filesystem::exists(disk / f)) << f;
  for (std::string_view f : qvcopy::kFileList)
    EXPECT_TRUE(std::filesystem::exists(disk / HostName(f))) << f;
  EXPECT_TRUE(std::filesystem::exists(dir.path() / "bootmoat" / "BMOAT.EXE"));
  for (const char* f : {"QVKEYS.DBF", "QVUSERS.DBF", "QVPROF", "QVLOG", "QVMAIN.EXE"})
    EXPECT_TRUE(std::filesystem::exists(dir.path() / "earlier" / f)) << f;

  // The program files name programs this PC knows.
  pc::ProgramRegistry programs = StandardPrograms();
  for (const char* f : {"INSTALL.EXE", "QVCOPY.EXE", "QV.EXE", "QVMAIN.EXE", "QVNOTES.EXE"}) {
    auto parsed = pc::ParseProgramFile(Slurp(disk / f));
    ASSERT_TRUE(parsed) << f;
    EXPECT_NE(programs.Find(parsed->tag), nullptr) << f;
  }
  auto bmoat = pc::ParseProgramFile(Slurp(dir.path() / "bootmoat" / "BMOAT.EXE"));
  ASSERT_TRUE(bmoat);
  EXPECT_NE(programs.Find(bmoat->tag), nullptr);
}

TEST(Media, DataFilesAreInTheirFormats) {
  harness::TempDir dir;
  ASSERT_EQ(WriteMedia(dir.path()), "");
  // Current settings: one setting a line, scrambled at its own length.
  std::vector<uint8_t> prof = Slurp(dir.path() / "quorvane" / "QVPROF");
  std::string text(prof.begin(), prof.end());
  std::vector<std::string> settings;
  for (size_t at = 0; at < text.size();) {
    size_t end = text.find("\r\n", at);
    ASSERT_NE(end, std::string::npos);
    std::string line = text.substr(at, end - at);
    settings.push_back(convert::Unscramble(line, static_cast<int>(line.size())));
    at = end + 2;
  }
  ASSERT_GE(settings.size(), 3u);
  EXPECT_EQ(settings[0], "colorMode=1");
  EXPECT_EQ(settings[2], "minPasswordLen=3");

  auto log = convert::ParseLogFile(Slurp(dir.path() / "quorvane" / "QVLOG"));
  ASSERT_TRUE(log);
  ASSERT_EQ(log->records.size(), 1u);
  EXPECT_FALSE(convert::IsEarlierLogRecord(log->records[0]));
  auto earlier_log = convert::ParseLogFile(Slurp(dir.path() / "earlier" / "QVLOG"));
  ASSERT_TRUE(earlier_log);
  EXPECT_TRUE(convert::IsEarlierLogRecord(earlier_log->records[0]));

  EXPECT_EQ(Slurp(dir.path() / "quorvane" / "QVUSERS.DBF").size(), 2u + 108u);
  EXPECT_EQ(Slurp(dir.path() / "earlier" / "QVUSERS.DBF").size(), 2u + 2u * 36u);
}

TEST(Media, InstallFromTheDiskStartsQvcopyWithTheSwitch) {
  harness::TempDir dir;
  ASSERT_EQ(WriteQuorvaneDisk(dir.path() / "quorvane"), "");
  harness::PcBuilder b;
  b.programs = StandardPrograms();
  pc::DriveConfig a;
  a.kind = pc::DriveKind::kFloppy;
  a.path = dir.path() / "quorvane";
  b.Configure('A', a);
  b.Drive('C');
  auto m = b.Build('A');
  m->keyboard().SetSource(std::make_shared<pc::QueueKeySource>());
  try {
    pc::KernelOf(*m).RunCommand("INSTALL");
  } catch (const pc::KeysRanOut&) {
    // QVCOPY waits in its menu: the launcher got that far.
  }
  const auto& log = m->log().lines();
  ASSERT_GE(log.size(), 2u);
  EXPECT_EQ(log[0], "load INSTALL.EXE tail \"\" ok");
  EXPECT_EQ(log[1], "load QVCOPY.EXE tail \"/QV\" ok");
}

}  // namespace
}  // namespace world

namespace world {
namespace {

int64_t UnixSeconds(const std::filesystem::path& file) {
  return std::chrono::duration_cast<std::chrono::seconds>(
             std::chrono::file_clock::to_sys(std::filesystem::last_write_time(file))
                 .time_since_epoch())
      .count();
}

// The floppies as images hold what the folders hold, as the standard tools read them: the same
// names, bytes, attributes and stamps, under their labels; fsck.fat finds nothing to mend.
TEST(MediaImages, TheFloppyImagesHoldTheFoldersFiles) {
  QV_NEED_TOOL(fsck, "fsck.fat");
  QV_NEED_TOOL(mdir, "mdir");
  QV_NEED_TOOL(mcopy, "mcopy");
  QV_NEED_TOOL(mattrib, "mattrib");
  harness::TempDir dir;
  ASSERT_EQ(WriteMedia(dir.path()), "");
  // Each disk has a serial number of its own, the same on every copy.
  struct Case {
    const char* folder;
    const char* image;
    const char* label;
    const char* serial;
  } cases[] = {{"quorvane", "quorvane.img", "QUORVANE", "0301-09CA"},
               {"bootmoat", "bootmoat.img", "BOOTMOAT", "0302-09CA"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.image);
    const auto image = dir.path() / c.image;
    ASSERT_EQ(std::filesystem::file_size(image), 1474560u);
    harness::ToolRun checked = harness::RunTool(fsck, {"-n", image.string()});
    EXPECT_EQ(checked.exit_code, 0) << checked.output;

    harness::ToolRun listed = harness::RunTool(mdir, {"-i", image.string(), "::"});
    EXPECT_NE(listed.output.find(" Volume in drive : is " + std::string(c.label)),
              std::string::npos)
        << listed.output;
    EXPECT_NE(listed.output.find("Volume Serial Number is " + std::string(c.serial)),
              std::string::npos)
        << listed.output;

    // Every host file of the folder, copied out of the image by mcopy with its stamp.
    const auto out = dir.path() / (std::string(c.folder) + "-out");
    std::filesystem::create_directories(out);
    harness::ToolRun copied = harness::RunTool(
        mcopy, {"-s", "-m", "-n", "-i", image.string(), "::*", out.string() + "/"});
    ASSERT_EQ(copied.exit_code, 0) << copied.output;
    size_t files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path() / c.folder)) {
      SCOPED_TRACE(entry.path().filename().string());
      ++files;
      const auto copy = out / entry.path().filename();
      EXPECT_EQ(Slurp(copy), Slurp(entry.path()));
      // A DOS stamp keeps even seconds.
      const int64_t folder_seconds = UnixSeconds(entry.path());
      EXPECT_EQ(UnixSeconds(copy), folder_seconds - folder_seconds % 2);
    }
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(out), {}),
              static_cast<std::ptrdiff_t>(files));

    // The files of a fresh disk are archive files, as on the folder.
    harness::ToolRun attrs = harness::RunTool(mattrib, {"-i", image.string(), "::*"});
    std::istringstream lines(attrs.output);
    for (std::string line; std::getline(lines, line);)
      EXPECT_EQ(line.substr(0, 8), "  A     ") << line;
  }
}

}  // namespace
}  // namespace world
