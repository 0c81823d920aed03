#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "convert/scrambler.h"
#include "frontend/commands.h"
#include "harness/test_pc.h"
#include "world/media.h"

namespace convert {
namespace {

using Bytes = std::vector<uint8_t>;

struct Inspected {
  int status;
  std::string out;
  std::string err;
};

class InspectCommandTest : public ::testing::Test {
 protected:
  std::string Write(const std::string& name, const Bytes& bytes) {
    const std::filesystem::path path = dir_.path() / name;
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<long>(bytes.size()));
    return path.string();
  }
  std::string Write(const std::string& name, std::string_view text) {
    return Write(name, Bytes(text.begin(), text.end()));
  }
  static Inspected Inspect(const std::string& path, const std::string& option = "") {
    std::ostringstream out, err;
    std::vector<std::string> args = {path};
    if (!option.empty()) args.insert(args.begin(), option);
    const int status = frontend::InspectCommand(args, out, err);
    return {status, out.str(), err.str()};
  }
  const std::filesystem::path& dir() const { return dir_.path(); }

  harness::TempDir dir_;
};

void Append(Bytes& bytes, std::string_view text, std::size_t size) {
  std::string field(text);
  field.resize(size, '\0');
  bytes.insert(bytes.end(), field.begin(), field.end());
}

Bytes Log(uint16_t count, bool scrambled, const std::vector<std::array<std::string, 3>>& records) {
  Bytes bytes = {static_cast<uint8_t>(count), static_cast<uint8_t>(count >> 8)};
  for (const auto& [name, date, time] : records) {
    Append(bytes, scrambled ? Scramble(name, 11) : name, 12);
    Append(bytes, scrambled ? Scramble(date, 8) : date, 9);
    Append(bytes, scrambled ? Scramble(time, 8) : time, 9);
    bytes.push_back('Y');
  }
  return bytes;
}

TEST_F(InspectCommandTest, ShowsSettingsUnscrambledAndTheirFormat) {
  const std::string current = Write(
      "QVPROF", Scramble("colorMode=1", 11) + "\r\n" + Scramble("minPasswordLen=4", 16) + "\r\n");
  const Inspected shown = Inspect(current);
  EXPECT_EQ(shown.status, 0) << shown.err;
  EXPECT_EQ(shown.out, current +
                           ": settings file, current format, 2 settings\n"
                           "colorMode=1\nminPasswordLen=4\n");

  const Inspected earlier = Inspect(Write("QVPROF.$$$", "colorMode=1\r\n qvpassDir=C:\\QV\x1A"));
  EXPECT_EQ(earlier.status, 0);
  EXPECT_NE(earlier.out.find("earlier format, 2 settings\ncolorMode=1\nqvpassDir=C:\\QV\n"),
            std::string::npos)
      << earlier.out;
}

TEST_F(InspectCommandTest, ShowsLogRecordsInEitherFormat) {
  const std::vector<std::array<std::string, 3>> records = {{"SuperUser", "10/01/91", "12:00:00"},
                                                           {"ANNA", "03/14/90", "08:15:00"}};
  const Inspected current = Inspect(Write("QVLOG", Log(2, true, records)));
  EXPECT_EQ(current.status, 0) << current.err;
  EXPECT_NE(current.out.find("log file, current format, 2 records\n"), std::string::npos);
  EXPECT_NE(current.out.find("    1  SuperUser    10/01/91  12:00:00  Y\n"), std::string::npos)
      << current.out;
  EXPECT_NE(current.out.find("    2  ANNA         03/14/90  08:15:00  Y\n"), std::string::npos);

  // Found by its content under another name.
  const Inspected earlier = Inspect(Write("OLDLOG.BIN", Log(2, false, records)));
  EXPECT_EQ(earlier.status, 0) << earlier.err;
  EXPECT_NE(earlier.out.find("log file, earlier format, 2 records\n"), std::string::npos);
  EXPECT_NE(earlier.out.find("    2  ANNA         03/14/90  08:15:00  Y\n"), std::string::npos);

  // Bytes behind the last record are said, as for the user file.
  Bytes longer = Log(2, true, records);
  longer.insert(longer.end(), 3, 0x1A);
  EXPECT_NE(Inspect(Write("QVLOG.$$$", longer))
                .out.find("log file, current format, 2 records, and 3 bytes behind them that are "
                          "not read\n"),
            std::string::npos);

  const Inspected empty = Inspect(Write("QVLOG.", Log(0, false, {})));
  EXPECT_EQ(empty.status, 0);
  EXPECT_NE(empty.out.find("empty"), std::string::npos);
}

TEST_F(InspectCommandTest, ShowsUserRecordsAndTheirFields) {
  Bytes users = {2, 0};
  for (const char* name : {"ANNA", "BOB"}) {
    Append(users, name, 12);
    Append(users, "pw", 12);
    Append(users, "", 12);
  }
  const Inspected earlier = Inspect(Write("QVUSERS.DBF", users));
  EXPECT_EQ(earlier.status, 0) << earlier.err;
  EXPECT_NE(earlier.out.find("user file, earlier format, 2 records of 3 fields\n"
                             "    1  \"ANNA\" \"pw\" \"\"\n"
                             "    2  \"BOB\" \"pw\" \"\"\n"),
            std::string::npos)
      << earlier.out;

  Bytes current = {1, 0};
  Append(current, "ANNA", 108);
  EXPECT_NE(Inspect(Write("QVUSERS.$$$", current)).out.find("current format, 1 record of 9"),
            std::string::npos);
}

TEST_F(InspectCommandTest, FilesItCannotReadGiveAMessageAndStatusOne) {
  Bytes negative = {0xFF, 0xFF};
  Append(negative, "ANNA", 36);
  Bytes truncated_log = Log(3, false, {{"ANNA", "03/14/90", "08:15:00"}});
  const struct {
    const char* name;
    std::string path;
    const char* says;
  } kCases[] = {
      {"missing file", (std::filesystem::temp_directory_path() / "no-such-qvlog").string(),
       "no such file"},
      {"unknown content", Write("JUNK.BIN", "\x01\x02\x03 hello"), "not a data file"},
      {"negative user count", Write("QVUSERS.DBF", negative), "negative record count"},
      {"log shorter than its count", Write("QVLOG", truncated_log), "ends after 1 of 3 records"},
      {"settings in neither format", Write("QVPROF", "hello world"), "neither format"},
      {"one byte", Write("QVLOG.$$$", "\x01"), "too short"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    const Inspected shown = Inspect(c.path);
    EXPECT_EQ(shown.status, 1);
    EXPECT_NE(shown.err.find(c.says), std::string::npos) << shown.err;
  }
  std::ostringstream out, err;
  EXPECT_EQ(frontend::InspectCommand({}, out, err), 2);
  EXPECT_NE(err.str().find("usage"), std::string::npos);
}

// Files that are no data file of the product, though their first two bytes read as a record
// count: the media's disk image, the screen saver's picture and programs, qvpc itself. Refused
// whole, nothing listed.
TEST_F(InspectCommandTest, FilesWhoseSizeFitsNoDataFileAreRefused) {
  ASSERT_EQ(world::WriteMedia(dir() / "media"), "");
  Bytes users = {2, 0};
  Append(users, "ANNA", 36);
  Append(users, "BOB", 37);  // one byte more than two records of three fields
  for (const std::filesystem::path& file :
       {dir() / "media" / "quorvane.img", dir() / "media" / "quorvane" / "QVSAVE.SCR",
        dir() / "media" / "quorvane" / "QVDIM.COM", dir() / "media" / "quorvane" / "QV.EXE",
        std::filesystem::read_symlink("/proc/self/exe"),
        std::filesystem::path(Write("USERS.OLD", users))}) {
    SCOPED_TRACE(file.string());
    const Inspected shown = Inspect(file.string());
    EXPECT_EQ(shown.status, 1);
    EXPECT_EQ(shown.out, "");
    EXPECT_EQ(
        shown.err.rfind("qvpc inspect: " + file.string() + ": not a data file of the product", 0),
        0u)
        << shown.err;
    EXPECT_EQ(std::count(shown.err.begin(), shown.err.end(), '\n'), 1) << shown.err;
  }
  // Under the user file's own name the same file is shown, with the bytes the records leave.
  const Inspected named = Inspect(Write("QVUSERS.DBF", users));
  EXPECT_EQ(named.status, 0) << named.err;
  EXPECT_NE(named.out.find("user file, earlier format, 2 records of 3 fields, and 1 byte behind "
                           "them that is not read\n"),
            std::string::npos)
      << named.out;
}

// A long listing stops after its first 100 records, saying how to see them all.
TEST_F(InspectCommandTest, ALongListingIsCutUnlessAllIsAsked) {
  std::vector<std::array<std::string, 3>> records(250, {"ANNA", "03/14/90", "08:15:00"});
  const std::string log = Write("QVLOG", Log(250, true, records));
  const Inspected cut = Inspect(log);
  EXPECT_EQ(cut.status, 0) << cut.err;
  EXPECT_NE(cut.out.find("\n  100  ANNA "), std::string::npos);
  EXPECT_EQ(cut.out.find("\n  101  ANNA "), std::string::npos);
  EXPECT_NE(
      cut.out.find("\n... 150 more records (qvpc inspect --all " + log + " lists them all)\n"),
      std::string::npos)
      << cut.out.substr(cut.out.size() - 200);
  const Inspected all = Inspect(log, "--all");
  EXPECT_EQ(all.status, 0) << all.err;
  EXPECT_NE(all.out.find("\n  250  ANNA "), std::string::npos);
  EXPECT_EQ(all.out.find("more records"), std::string::npos);
  std::ostringstream out, err;
  EXPECT_EQ(frontend::InspectCommand(std::vector<std::string>{"--every", log}, out, err), 2);
  EXPECT_EQ(err.str(),
            "qvpc inspect: unknown option \"--every\"\nusage: qvpc inspect [--all] FILE\n");
}

}  // namespace
}  // namespace convert
