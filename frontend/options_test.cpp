#include "frontend/options.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "harness/test_pc.h"

namespace frontend {
namespace {

// The parsed options in one line: drives, cwd, adapter, DOS version and memory always, the other
// fields when they are set.
std::string Summary(const RunOptions& options) {
  std::string text;
  for (const DriveSpec& drive : options.drives) {
    text += std::string(1, drive.letter) + ":" +
            (drive.host_path.empty() ? "(empty)" : drive.host_path) +
            (drive.type == DriveType::kHard ? " hard" : " floppy");
    if (drive.image) text += " image";
    if (drive.partition) text += " part=" + std::to_string(*drive.partition);
    if (drive.read_only) text += " ro";
    if (drive.size_bytes) text += " size=" + std::to_string(*drive.size_bytes);
    if (drive.sectors_per_cluster) text += " spc=" + std::to_string(*drive.sectors_per_cluster);
    if (drive.bytes_per_sector) text += " bps=" + std::to_string(*drive.bytes_per_sector);
    if (drive.root_entries) text += " root=" + std::to_string(*drive.root_entries);
    text += "; ";
  }
  text += "cwd " + std::string(1, options.cwd_drive) + ":" + options.cwd_dir + "; " +
          options.adapter + "; dos " + std::to_string(options.dos_major) + "." +
          std::to_string(options.dos_minor) + "; " + std::to_string(options.memory_kb) + "K";
  for (const std::string& fault : options.faults) text += "; fault " + fault;
  auto file = [&](const char* name, const std::string& path) {
    if (!path.empty()) text += std::string("; ") + name + " " + path;
  };
  file("keys", options.keys_path);
  file("screen", options.screen_path);
  file("attrs", options.attrs_path);
  file("transcript", options.transcript_path);
  file("log", options.log_path);
  file("report", options.report_path);
  file("png", options.png_path);
  if (options.quiet) text += "; quiet";
  for (const auto& m : options.media) text += "; medium " + m.name + "=" + m.host_path;
  text += "; command " + options.command;
  if (!options.tail.empty()) text += "; tail [" + options.tail + "]";
  return text;
}

struct GoodCase {
  std::vector<std::string> args;
  std::string summary;
};

TEST(ParseRunOptions, ReadsGoodCommandLines) {
  const GoodCase cases[] = {
      // Defaults: floppy for A: and B:, hard for the others; cwd is the first drive's root.
      {{"--drive", "A:/m/a", "A:INSTALL"},
       "A:/m/a floppy; cwd A:\\; vga; dos 3.30; 640K; command A:INSTALL"},
      {{"--drive", "c:/m/c", "--drive", "B:/m/b", "QVCOPY"},
       "C:/m/c hard; B:/m/b floppy; cwd C:\\; vga; dos 3.30; 640K; command QVCOPY"},
      {{"--drive=A:empty", "--drive=C:/m/c", "C:X"},
       "A:(empty) floppy; C:/m/c hard; cwd A:\\; vga; dos 3.30; 640K; command C:X"},
      {{"--drive", "A:empty,ro,size=1474560", "C:X"},
       "A:(empty) floppy ro size=1474560; cwd A:\\; vga; dos 3.30; 640K; command C:X"},
      {{"--drive", "A:/m/a,hard,ro,size=1474560,spc=1,bps=512,root=224", "X"},
       "A:/m/a hard ro size=1474560 spc=1 bps=512 root=224; cwd A:\\; vga; dos 3.30; 640K; "
       "command X"},
      // A doubled comma is a comma of the path.
      {{"--drive", "A:/m/a,,b,,,ro", "X"},
       "A:/m/a,b, floppy ro; cwd A:\\; vga; dos 3.30; 640K; command X"},
      {{"--drive", "D:/m/d,floppy", "X"},
       "D:/m/d floppy; cwd D:\\; vga; dos 3.30; 640K; command X"},
      // --cwd: / taken for \, upper case, trailing backslash dropped.
      {{"--drive", "A:/a", "--drive", "C:/c", "--cwd", "c:/qvmain/", "X"},
       "A:/a floppy; C:/c hard; cwd C:\\QVMAIN; vga; dos 3.30; 640K; command X"},
      {{"--drive", "C:/c", "--cwd", "C:\\Q\\SUB", "X"},
       "C:/c hard; cwd C:\\Q\\SUB; vga; dos 3.30; 640K; command X"},
      {{"--drive", "C:/c", "--cwd", "C:", "X"},
       "C:/c hard; cwd C:\\; vga; dos 3.30; 640K; command X"},
      {{"--drive", "A:/a", "--adapter", "hercules", "--dos", "2.11", "--memory", "64", "X"},
       "A:/a floppy; cwd A:\\; hercules; dos 2.11; 64K; command X"},
      {{"--drive", "A:/a", "--adapter=VGA-Mono-Colour", "--dos=3.3", "X"},
       "A:/a floppy; cwd A:\\; vga-mono-colour; dos 3.30; 640K; command X"},
      {{"--drive", "A:/a", "--adapter", "mcga-mono", "--dos", "5.0", "X"},
       "A:/a floppy; cwd A:\\; mcga-mono; dos 5.0; 640K; command X"},
      {{"--drive", "A:/a", "--fault", "C:write#3=5", "--fault", "open:X.DAT=32", "X"},
       "A:/a floppy; cwd A:\\; vga; dos 3.30; 640K; fault C:write#3=5; fault open:X.DAT=32; "
       "command X"},
      {{"--keys", "-", "--screen", "s", "--attrs", "a", "--transcript", "t", "--log", "l",
        "--report", "r", "--png", "p", "--quiet", "--drive", "A:/a", "A:INSTALL"},
       "A:/a floppy; cwd A:\\; vga; dos 3.30; 640K; keys -; screen s; attrs a; transcript t; "
       "log l; report r; png p; quiet; command A:INSTALL"},
      // The tail: joined by single blanks; options after COMMAND belong to it.
      {{"--drive", "A:/a", "A:QVCOPY", "/BMI=C:", "--quiet", "x"},
       "A:/a floppy; cwd A:\\; vga; dos 3.30; 640K; command A:QVCOPY; tail [/BMI=C: --quiet x]"},
      {{"--drive", "A:/a", "--media", "Bootmoat disk=/m/b", "--media=x=/y=z", "X"},
       "A:/a floppy; cwd A:\\; vga; dos 3.30; 640K; medium Bootmoat disk=/m/b; medium x=/y=z; "
       "command X"},
      {{"--drive", "A:/a", "--", "-X", "y"},
       "A:/a floppy; cwd A:\\; vga; dos 3.30; 640K; command -X; tail [y]"},
      {{"--drive", "A:/a", "--keys=--odd", "X"},
       "A:/a floppy; cwd A:\\; vga; dos 3.30; 640K; keys --odd; command X"},
      {{"--drive", "A:/a", "X", std::string(125, 't')},
       "A:/a floppy; cwd A:\\; vga; dos 3.30; 640K; command X; tail [" + std::string(125, 't') +
           "]"},
  };
  for (const GoodCase& c : cases) {
    ParseOutcome outcome = ParseRunOptions(c.args);
    std::string line;
    for (const std::string& arg : c.args) line += arg + " ";
    ASSERT_TRUE(outcome.options) << line << "gave: " << outcome.error;
    EXPECT_EQ(outcome.error, "") << line;
    EXPECT_EQ(Summary(*outcome.options), c.summary) << line;
  }
}

// Words of the tail that are qvpc's own options go to the program, as they always do, with a
// warning each; other words do not warn.
TEST(ParseRunOptions, WarnsOfQvpcOptionsInTheCommandTail) {
  ParseOutcome outcome = ParseRunOptions(std::vector<std::string>{
      "--drive", "A:/a", "A:QVCOPY", "/BMI=C:", "--keys=k", "--nope", "--quiet", "--help", "x"});
  ASSERT_TRUE(outcome.options) << outcome.error;
  EXPECT_EQ(outcome.options->tail, "/BMI=C: --keys=k --nope --quiet --help x");
  EXPECT_EQ(outcome.warnings,
            (std::vector<std::string>{
                "\"--keys=k\" after A:QVCOPY goes to the program in its command tail, not to "
                "qvpc (qvpc's options come before COMMAND)",
                "\"--quiet\" after A:QVCOPY goes to the program in its command tail, not to qvpc "
                "(qvpc's options come before COMMAND)",
                "\"--help\" after A:QVCOPY goes to the program in its command tail, not to qvpc "
                "(qvpc's options come before COMMAND)"}));
  EXPECT_TRUE(ParseRunOptions(std::vector<std::string>{"--drive", "A:/a", "A:INSTALL", "/QV"})
                  .warnings.empty());
}

struct BadCase {
  std::vector<std::string> args;
  std::string message;  // the part of the error that names the bad option or value
};

TEST(ParseRunOptions, RejectsBadCommandLinesNamingWhatIsWrong) {
  const std::vector<std::string> a = {"--drive", "A:/a"};
  auto with = [&](std::vector<std::string> more) {
    std::vector<std::string> args = a;
    args.insert(args.end(), more.begin(), more.end());
    return args;
  };
  const BadCase cases[] = {
      {with({"--frobnicate", "X"}), "unknown option \"--frobnicate\""},
      {with({"-q", "X"}), "unknown option \"-q\""},
      {with({"--media", "nopath", "X"}), "--media wants NAME=PATH"},
      {with({"--media", "=/p", "X"}), "--media wants NAME=PATH"},
      {with({"--keys"}), "missing value for --keys"},
      {with({"--keys", "--quiet", "X"}), "missing value for --keys"},
      {with({"--screen=", "X"}), "empty value for --screen"},
      {with({"--quiet=yes", "X"}), "--quiet takes no value"},
      {with({"--adapter", "cga", "--adapter", "ega", "X"}), "--adapter given twice"},
      {with({"--keys", "k", "--keys", "k2", "X"}), "--keys given twice"},
      {{"--drive", "1:/a", "X"}, "bad drive letter in --drive \"1:/a\""},
      {{"--drive", "A/a", "X"}, "bad drive letter in --drive \"A/a\""},
      {{"--drive", "AB:/a", "X"}, "bad drive letter in --drive \"AB:/a\""},
      {{"--drive", "A:", "X"}, "missing path in --drive \"A:\""},
      {{"--drive", "A:,ro", "X"}, "missing path in --drive \"A:,ro\""},
      {with({"--drive", "a:/b", "X"}), "drive A: given twice"},
      {{"--drive", "C:/c,size=0", "X"}, "bad size \"size=0\""},
      {{"--drive", "C:/c,size=12k", "X"}, "bad size \"size=12k\""},
      {{"--drive", "C:/c,size=", "X"}, "bad size \"size=\""},
      {{"--drive", "C:/c,size=-5", "X"}, "bad size \"size=-5\""},
      {{"--drive", "C:/c,size=99999999999999999999999", "X"}, "bad size"},
      {{"--drive", "C:/c,size=2147483649", "X"}, "bad size"},
      {{"--drive", "C:/c,spc=3", "X"}, "bad spc \"spc=3\""},
      {{"--drive", "C:/c,spc=256", "X"}, "bad spc \"spc=256\""},
      {{"--drive", "C:/c,bps=500", "X"}, "bad bps \"bps=500\""},
      {{"--drive", "C:/c,root=0", "X"}, "bad root \"root=0\""},
      {{"--drive", "C:/c,size=10,size=20", "X"}, "\"size\" given twice"},
      {{"--drive", "C:/c,ro,ro", "X"}, "\"ro\" given twice"},
      {{"--drive", "C:/c,floppy,hard", "X"}, "\"hard\" given twice"},
      {{"--drive", "C:/c,rw", "X"}, "unknown drive option \"rw\""},
      {{"--drive", "C:/c,", "X"}, "unknown drive option \"\""},
      // A word that is no field right after the path is likely part of the path.
      {{"--drive", "A:/m/we,ird", "X"},
       "unknown drive option \"ird\" in --drive \"A:/m/we,ird\" (known: floppy, hard, ro, "
       "size=BYTES, spc=N, bps=N, root=N, part=N; a comma of the path is written twice: "
       "\"A:/m/we,,ird\")"},
      {{"--drive", "A:/m,ro,x", "X"}, "part=N; a comma of the path is written twice)"},
      {{"--drive", "A:empty,hard", "X"}, "a hard disk always holds its medium"},
      {with({"--adapter", "svga", "X"}), "unknown adapter \"svga\""},
      {with({"--dos", "3", "X"}), "bad DOS version \"3\""},
      {with({"--dos", "3.300", "X"}), "bad DOS version \"3.300\""},
      {with({"--dos", "1.25", "X"}), "bad DOS version \"1.25\""},
      {with({"--dos", "3.x", "X"}), "bad DOS version \"3.x\""},
      {with({"--dos", "10.0", "X"}), "bad DOS version \"10.0\""},
      {with({"--memory", "63", "X"}), "bad --memory \"63\""},
      {with({"--memory", "641", "X"}), "bad --memory \"641\""},
      {with({"--memory", "512K", "X"}), "bad --memory \"512K\""},
      {with({"--cwd", "C:\\X", "X"}), "--cwd names drive C:, which no --drive gives"},
      {with({"--cwd", "A:QV", "X"}), "bad --cwd \"A:QV\""},
      {with({"--cwd", "A:\\QV\\..\\X", "X"}), "bad --cwd \"A:\\QV\\..\\X\""},
      {with({"--cwd", "A:\\\\QV", "X"}), "bad --cwd \"A:\\\\QV\""},
      {with({"--cwd", "\\QV", "X"}), "bad --cwd \"\\QV\""},
      {with({}), "missing COMMAND"},
      {with({"--quiet"}), "missing COMMAND"},
      {with({"--"}), "missing COMMAND"},
      {with({""}), "missing COMMAND"},
      {{"A:INSTALL"}, "no drive given"},
      // Two outputs on one file, or an output over the key script, would destroy one of them.
      {with({"--screen", "out", "--attrs", "out", "X"}), "--screen and --attrs both name \"out\""},
      {with({"--keys", "k.txt", "--report", "k.txt", "X"}),
       "--keys and --report both name \"k.txt\""},
      {with({"X", std::string(126, 't')}), "command tail too long: 126 characters"},
      {with({"X", "a\rb"}), "carriage return"},
  };
  for (const BadCase& c : cases) {
    ParseOutcome outcome = ParseRunOptions(c.args);
    std::string line;
    for (const std::string& arg : c.args) line += arg + " ";
    EXPECT_FALSE(outcome.options) << line;
    EXPECT_NE(outcome.error.find(c.message), std::string::npos)
        << line << "gave: " << outcome.error;
  }
}

}  // namespace
}  // namespace frontend

namespace frontend {
namespace {

// A regular file is a disk image; its boot sector gives the geometry, so the geometry fields
// are refused for it, and part= only means something for it.
TEST(ParseRunOptions, ARegularFileIsADiskImage) {
  harness::TempDir dir;
  const std::string image = (dir.path() / "disk.img").string();
  harness::WriteHostFile(image, "x");
  const std::string folder = dir.path().string();

  const GoodCase good[] = {
      {{"--drive", "A:" + image, "X"},
       "A:" + image + " floppy image; cwd A:\\; vga; dos 3.30; 640K; command X"},
      {{"--drive", "C:" + image + ",ro,part=2", "X"},
       "C:" + image + " hard image part=2 ro; cwd C:\\; vga; dos 3.30; 640K; command X"},
      {{"--drive", "B:" + image + ",hard,part=1", "X"},
       "B:" + image + " hard image part=1; cwd B:\\; vga; dos 3.30; 640K; command X"},
      {{"--drive", "C:" + folder + ",size=1474560", "X"},
       "C:" + folder + " hard size=1474560; cwd C:\\; vga; dos 3.30; 640K; command X"},
  };
  for (const GoodCase& c : good) {
    ParseOutcome outcome = ParseRunOptions(c.args);
    ASSERT_TRUE(outcome.options) << c.args[1] << " gave: " << outcome.error;
    EXPECT_EQ(Summary(*outcome.options), c.summary);
  }

  const BadCase bad[] = {
      {{"--drive", "C:" + image + ",size=1474560", "X"},
       "size= does not apply to the disk image \"" + image + "\" in --drive \"C:" + image +
           ",size=1474560\": the image's boot sector gives its geometry"},
      {{"--drive", "C:" + image + ",ro,spc=4", "X"}, "spc= does not apply to the disk image"},
      {{"--drive", "C:" + image + ",bps=512", "X"}, "bps= does not apply to the disk image"},
      {{"--drive", "C:" + image + ",root=64,size=100", "X"},
       "root= does not apply to the disk image"},
      {{"--drive", "C:" + folder + ",part=1", "X"},
       "part= picks a partition of a disk image, and \"" + folder + "\""},
      {{"--drive", "C:/no/such/file,part=1", "X"}, "is not a regular file"},
      {{"--drive", "C:" + image + ",part=0", "X"}, "bad part \"part=0\""},
      {{"--drive", "C:" + image + ",part=5", "X"}, "bad part \"part=5\""},
      {{"--drive", "C:" + image + ",part=1,part=2", "X"}, "\"part\" given twice"},
  };
  for (const BadCase& c : bad) {
    ParseOutcome outcome = ParseRunOptions(c.args);
    EXPECT_FALSE(outcome.options) << c.args[1];
    EXPECT_NE(outcome.error.find(c.message), std::string::npos)
        << c.args[1] << " gave: " << outcome.error;
  }
}

}  // namespace
}  // namespace frontend
