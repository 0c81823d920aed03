#include "world/media.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "convert/log_file.h"
#include "convert/scrambler.h"
#include "convert/user_file.h"
#include "pc/test_pc.h"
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
  pc::testing::TempDir dir;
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
  pc::testing::TempDir dir;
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
  pc::testing::TempDir dir;
  ASSERT_EQ(WriteQuorvaneDisk(dir.path() / "quorvane"), "");
  pc::testing::PcBuilder b;
  b.programs = StandardPrograms();
  pc::DriveConfig a;
  a.kind = pc::DriveKind::kFloppy;
  a.folder = dir.path() / "quorvane";
  b.Configure('A', a);
  b.Drive('C');
  auto m = b.Build('A');
  m->keyboard().SetSource(std::make_shared<pc::QueueKeySource>());
  try {
    m->kernel().RunCommand("INSTALL");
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
