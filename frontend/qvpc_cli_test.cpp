// The qvpc command as outside tests use it: the real binary, its files and its exit status.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>

#include "harness/test_pc.h"

namespace frontend {
namespace {

using harness::ReadHostFile;

class QvpcCli : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* qvpc = std::getenv("QVPC");
    if (qvpc == nullptr || *qvpc == '\0') GTEST_SKIP() << "QVPC is not set";
    qvpc_ = qvpc;
    ASSERT_EQ(Run("mkdist " + Q(dir_.path() / "media") + " > /dev/null"), 0);
    std::filesystem::create_directories(dir_.path() / "c");
  }

  static std::string Q(const std::filesystem::path& p) { return "'" + p.string() + "'"; }

  int Run(const std::string& args) {
    int status = std::system((qvpc_ + " " + args).c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  harness::TempDir dir_;
  std::string qvpc_;
};

TEST_F(QvpcCli, AScriptedInstallationEndsWithTheLaunchersCodeAndLeavesItsFiles) {
  std::ofstream(dir_.path() / "keys")
      << "I Enter Enter   # menu, warning, C:\\QVMAIN\n"
         "Enter Space     # source drive A:, the disk is in\n"
         "Enter Enter     # colour monitor, AUTOEXEC.BAT\n"
         "Enter !insert A: "
      << (dir_.path() / "media" / "bootmoat").string() << "\nSpace\n";
  const auto d = dir_.path();
  int exit = Run("run --drive A:" + (d / "media" / "quorvane").string() + " --drive C:" +
                 (d / "c").string() + " --keys " + Q(d / "keys") + " --log " + Q(d / "log") +
                 " --report " + Q(d / "report") + " --screen " + Q(d / "screen") + " A:INSTALL");
  EXPECT_EQ(exit, 0);  // INSTALL's own return code
  std::string log = ReadHostFile(d / "log");
  EXPECT_NE(log.find("end QVCOPY.EXE code 131\n"), std::string::npos) << log;
  EXPECT_NE(log.find("load BMOAT.EXE tail \"/BMI=C\" ok\n"), std::string::npos) << log;
  EXPECT_NE(log.find("media A:"), std::string::npos) << log;
  EXPECT_TRUE(std::filesystem::exists(d / "c" / "QVMAIN" / "QVMAIN.EXE"));
  EXPECT_TRUE(std::filesystem::exists(d / "c" / "BMDRVR.SYS"));
  EXPECT_NE(ReadHostFile(d / "report").find("\"ended\":\"exit\""), std::string::npos);
  EXPECT_EQ(ReadHostFile(d / "screen").size() >= 25u * 81u, true);

  // The inspector reads what the installation left.
  EXPECT_EQ(Run("inspect " + Q(d / "c" / "QVMAIN" / "QVPROF") + " > " + Q(d / "prof")), 0);
  EXPECT_NE(ReadHostFile(d / "prof").find("qvpassDir=C:\\QVMAIN\n"), std::string::npos);
  EXPECT_NE(ReadHostFile(d / "prof").find("minPasswordLen=4\n"), std::string::npos);
}

// The media are a release: written again (later, elsewhere) they are the same to the byte, every
// file stamped with its release's moment, not with the clock's.
TEST_F(QvpcCli, MkdistWritesTheSameMediaEveryTime) {
  const auto first = dir_.path() / "media", second = dir_.path() / "again";
  ASSERT_EQ(Run("mkdist " + Q(second) + " > /dev/null"), 0);
  using std::chrono::hours, std::chrono::sys_days, std::chrono::March, std::chrono::September;
  const auto release = sys_days{std::chrono::year{1994} / March / 1} + hours{2};
  const auto earlier = sys_days{std::chrono::year{1991} / September / 2} + hours{1};
  size_t files = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(first)) {
    const std::filesystem::path name = std::filesystem::relative(entry.path(), first);
    SCOPED_TRACE(name.string());
    ASSERT_TRUE(std::filesystem::exists(second / name));
    if (entry.is_directory()) continue;
    ++files;
    EXPECT_EQ(ReadHostFile(second / name), ReadHostFile(entry.path()));
    if (entry.path().extension() == ".img") continue;  // its files' stamps are inside it
    const auto stamp = std::chrono::file_clock::to_sys(entry.last_write_time());
    EXPECT_EQ(stamp, *name.begin() == "earlier" ? earlier : release);
    EXPECT_EQ(std::filesystem::last_write_time(second / name), entry.last_write_time());
  }
  EXPECT_EQ(files, 2u + 11u + 1u + 9u);  // the images, the two disks, the earlier installation
  EXPECT_EQ(std::distance(std::filesystem::recursive_directory_iterator(second), {}),
            std::distance(std::filesystem::recursive_directory_iterator(first), {}));
}

// The README's headless example, as written, run twice from a folder of its own that has the
// checkout's build/release and examples in it: each run installs on a fresh C: and removes again,
// as the example scripts' comments say.
TEST_F(QvpcCli, TheReadmeExampleWorksAsWrittenTwiceInARow) {
  const auto d = dir_.path();
  std::string readme = ReadHostFile(std::filesystem::path(QV_SOURCE_DIR) / "README.md");
  size_t start = readme.find("\n    disk=$(mktemp -d)\n");
  ASSERT_NE(start, std::string::npos);
  std::string example;
  for (size_t line = start + 1; readme.compare(line, 4, "    ") == 0;) {
    size_t end = readme.find('\n', line);
    example += readme.substr(line + 4, end - line - 4) + "\n";
    line = end + 1;
  }
  std::ofstream(d / "example.sh") << example;
  // The folder the example runs in: build/release/{qvpc,media} and examples, as in a checkout.
  const auto work = d / "work";
  std::filesystem::create_directories(work / "build" / "release");
  std::filesystem::create_directories(d / "tmp");
  const std::filesystem::path binary = qvpc_;
  std::filesystem::create_symlink(binary, work / "build" / "release" / "qvpc");
  std::filesystem::create_directory_symlink(binary.parent_path().parent_path() / "media",
                                            work / "build" / "release" / "media");
  std::filesystem::create_directory_symlink(std::filesystem::path(QV_SOURCE_DIR) / "examples",
                                            work / "examples");
  for (int attempt = 1; attempt <= 2; ++attempt) {
    SCOPED_TRACE(attempt);
    std::string command = "cd " + Q(work) + " && TMPDIR=" + Q(d / "tmp") + " sh -e " +
                          Q(d / "example.sh") + " > " + Q(d / "out") + " 2>&1";
    int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << ReadHostFile(d / "out");
    EXPECT_NE(ReadHostFile(d / "out").find("qvpassDir=C:\\QVMAIN\n"), std::string::npos)
        << ReadHostFile(d / "out");
  }
  int disks = 0;
  for (const auto& entry : std::filesystem::directory_iterator(d / "tmp")) {
    if (!entry.is_directory()) continue;
    ++disks;
    const auto disk = entry.path();
    SCOPED_TRACE(disk.string());
    std::string install = ReadHostFile(disk.string() + ".install.log");
    std::string removal = ReadHostFile(disk.string() + ".removal.log");
    EXPECT_NE(install.find("end QVCOPY.EXE code 131\n"), std::string::npos) << install;
    EXPECT_NE(install.find("load BMOAT.EXE tail \"/BMI=C\" ok\n"), std::string::npos);
    EXPECT_NE(removal.find("end QVCOPY.EXE code 195\n"), std::string::npos) << removal;
    EXPECT_NE(removal.find("load BMOAT.EXE tail \"/BMR=C\" ok\n"), std::string::npos);
    // The removal put the saved AUTOEXEC.BAT back and took the product's files away.
    EXPECT_EQ(ReadHostFile(disk / "AUTOEXEC.BAT"), "@ECHO OFF\r\nPATH C:\\DOS\r\n");
    EXPECT_FALSE(std::filesystem::exists(disk / "AUTOEXEC.QV"));
    EXPECT_FALSE(std::filesystem::exists(disk / "QVMAIN" / "QVMAIN.EXE"));
    EXPECT_FALSE(std::filesystem::exists(disk / "BMDRVR.SYS"));
  }
  EXPECT_EQ(disks, 2);
}

// A headless run's --cast: the asciicast v2 header, an event a line with the PC clock's times,
// the last screen in the last event; a player (asciinema, when installed) accepts it.
TEST_F(QvpcCli, AHeadlessRunIsCastAsAsciicastVersion2) {
  const auto d = dir_.path();
  std::ofstream(d / "c" / "AUTOEXEC.BAT") << "@ECHO OFF\r\n";
  const std::string keys =
      (std::filesystem::path(QV_SOURCE_DIR) / "examples" / "fresh-install.keys").string();
  ASSERT_EQ(Run("run --drive A:" + Q(d / "media" / "quorvane") + " --drive C:" + Q(d / "c") +
                " --keys " + Q(keys) + " --cast " + Q(d / "run.cast") + " A:INSTALL"),
            0);
  std::ifstream in(d / "run.cast");
  std::string header;
  std::getline(in, header);
  EXPECT_EQ(header,
            "{\"version\": 2, \"width\": 80, \"height\": 25, \"title\": \"qvpc run A:INSTALL\", "
            "\"env\": {\"TERM\": \"xterm-256color\"}}");
  double last_time = 0;
  int events = 0;
  std::string last, shown;
  for (std::string line; std::getline(in, line);) {
    // [time, "o", "data"]: seconds with six decimals, then a JSON string.
    std::smatch m;
    ASSERT_TRUE(std::regex_search(line, m, std::regex(R"(^\[([0-9]+\.[0-9]{6}), "o", ")")))
        << line.substr(0, 200);
    ASSERT_EQ(line.substr(line.size() - 2), "\"]");
    std::string data = line.substr(m.length(), line.size() - 2 - m.length());
    for (size_t i = 0; i < data.size(); ++i) {
      auto c = static_cast<unsigned char>(data[i]);
      ASSERT_GE(c, 0x20) << "a raw control character in the data";
      ASSERT_NE(c, '"') << "an unescaped quote in the data";
      if (c != '\\') continue;
      ++i;
      ASSERT_LT(i, data.size());
      if (data[i] == 'u') {
        std::string hex = data.substr(i + 1, 4);
        ASSERT_EQ(hex.find_first_not_of("0123456789abcdef"), std::string::npos);
        ASSERT_EQ(hex.size(), 4u);
        i += 4;
      } else {
        ASSERT_NE(std::string("\"\\/bfnrt").find(data[i]), std::string::npos);
      }
    }
    double time = std::stod(m[1]);
    EXPECT_GE(time, last_time);
    last_time = time;
    shown = last;
    last = data;
    ++events;
  }
  EXPECT_GT(events, 8);       // a screen at each wait for a key, and the last one
  EXPECT_GT(last_time, 0.0);  // the PC's clock moved with the tunes
  EXPECT_NE(shown.find("BMDRVR.SYS written."), std::string::npos) << shown;
  // It ends as a run on the terminal ends: the cursor shown, on the line below the last that
  // shows something (here row 25, coloured by the program), where the shell's prompt comes.
  EXPECT_EQ(last, "\\u001b[0m\\u001b[?25h\\u001b[25;1H\\u000d\\u000a");
  if (std::system("command -v asciinema > /dev/null && command -v script > /dev/null") != 0) {
    GTEST_SKIP() << "asciinema or script is not installed";
  }
  EXPECT_EQ(
      Run("--version > /dev/null && script -qec " +
          Q("asciinema cat " + (d / "run.cast").string()) + " /dev/null > " + Q(d / "played")),
      0);
  EXPECT_NE(ReadHostFile(d / "played").find("BMDRVR.SYS written."), std::string::npos);
}

TEST_F(QvpcCli, KeysRunningOutAndBadCommandLines) {
  std::ofstream(dir_.path() / "keys") << "I\n";
  const auto d = dir_.path();
  EXPECT_EQ(Run("run --drive A:" + (d / "media" / "quorvane").string() + " --keys " +
                Q(d / "keys") + " --report " + Q(d / "report") + " A:INSTALL 2> /dev/null"),
            255);
  EXPECT_NE(ReadHostFile(d / "report").find("\"ended\":\"keys-ran-out\""), std::string::npos);
  EXPECT_EQ(Run("run --nonsense A:INSTALL 2> /dev/null"), 2);
  EXPECT_EQ(Run("inspect " + Q(d / "nothing-here") + " 2> /dev/null"), 1);
}

// Faults of the key script and of the media are found before the run starts: exit status 2, the
// script's line named, a long token cut.
TEST_F(QvpcCli, KeyScriptAndMediaErrorsStopTheRunBeforeItStarts) {
  const auto d = dir_.path();
  std::ofstream(d / "plain-file") << "not a disk";
  std::filesystem::create_directories(d / "folder");
  std::filesystem::create_directories(d / "c" / "SUB");
  const std::string image = (d / "media" / "quorvane.img").string();
  const std::string a = (d / "media" / "quorvane").string();
  struct Case {
    std::string script;  // empty: --keys names the folder
    std::string options;
    std::string message;
  } cases[] = {
      {"Enter\n!insert A: " + (d / "no-such-disk").string() + "\n", "",
       "line 2: !insert A: " + (d / "no-such-disk").string() + ": no such file or folder"},
      {"!insert A: " + (d / "plain-file").string() + "\n", "", "line 1: !insert A: "},
      {"x\n\n!insert B: " + (d / "folder").string() + "\n", "",
       "line 3: !insert B: this run has no drive B: (its drives: A: floppy, C: hard)"},
      {"!eject C:\n", "", "line 1: !eject C: C: is a hard disk"},
      {"Enter " + std::string(1 << 20, 'k') + "\n", "",
       "line 1: unknown key name \"" + std::string(40, 'k') + "...\" (1048576 bytes)"},
      {"", "", "is a folder, not a key script"},
      {"Enter\n", "--media 'Other=" + (d / "gone").string() + "'",
       "--media Other: " + (d / "gone").string() + ": no such file or folder"},
      // Another drive's disk, whole or in part, as the drives stand at that line.
      {"!insert A: " + image + "\n", "--drive B:" + Q(image),
       "line 1: !insert A: " + image + " is the same image as drive B:"},
      {"x\n!insert A: " + (d / "c" / "SUB").string() + "\n", "",
       "line 2: !insert A: " + (d / "c" / "SUB").string() + " overlaps drive C: (" +
           (d / "c").string() + ")"},
      {"!insert A: " + image + "\nx\n!insert B: " + image + "\n", "--drive B:empty",
       "line 3: !insert B: " + image + " is the same image as drive A:"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    std::filesystem::path keys = d / "folder";
    if (!c.script.empty()) {
      keys = d / "keys";
      std::ofstream(keys) << c.script;
    }
    EXPECT_EQ(
        Run("run --drive A:" + Q(a) + " --drive C:" + Q(d / "c") + " " + c.options + " --keys " +
            Q(keys) + " --report " + Q(d / "report") + " A:INSTALL 2> " + Q(d / "err")),
        2);
    std::string err = ReadHostFile(d / "err");
    // A fault of the script is named by its file and line.
    const std::string prefix = c.message.rfind("--media", 0) == 0
                                   ? std::string("qvpc run: ")
                                   : "qvpc run: " + keys.string() + ": ";
    EXPECT_EQ(err.rfind(prefix, 0), 0u) << err;
    EXPECT_NE(err.find(c.message), std::string::npos) << err;
    EXPECT_EQ(err.find(c.message), err.rfind(c.message)) << "named twice: " << err;
    EXPECT_LT(err.size(), 300u);
    EXPECT_FALSE(std::filesystem::exists(d / "report"));  // the run never started
  }
}

// Two drives on one image through two names (a hard link) are said to be so, not taken for a
// program that holds the image.
TEST_F(QvpcCli, TwoDrivesOnHardLinksToOneImageAreTheSameImage) {
  const auto d = dir_.path();
  const auto image = d / "media" / "quorvane.img";
  std::filesystem::create_hard_link(image, d / "link.img");
  std::ofstream(d / "keys") << "x\n";
  EXPECT_EQ(Run("run --drive A:" + Q(image) + " --drive B:" + Q(d / "link.img") + " --keys " +
                Q(d / "keys") + " A:INSTALL 2> " + Q(d / "err")),
            2);
  EXPECT_EQ(ReadHostFile(d / "err"), "qvpc run: --drive: drive B: " + (d / "link.img").string() +
                                         " is the same image as drive A: (" + image.string() +
                                         ")\n");
}

TEST_F(QvpcCli, ProgramsThatCannotBeLoadedAreNamedWithTheReasonInWords) {
  const auto d = dir_.path();
  std::ofstream(d / "keys") << "";
  const std::string a = (d / "media" / "quorvane").string();
  for (const auto& [command, message] : {
           std::pair{"NOSUCH", "qvpc run: cannot load NOSUCH: file not found (DOS error 2)\n"},
           std::pair{"Z:FOO",
                     "qvpc run: cannot load Z:FOO: this run has no drive Z: (give it "
                     "with --drive Z:PATH)\n"},
       }) {
    EXPECT_EQ(Run("run --drive A:" + Q(a) + " --keys " + Q(d / "keys") + " " + command + " 2> " +
                  Q(d / "err")),
              255);
    EXPECT_EQ(ReadHostFile(d / "err"), message);
  }
}

// `make install` as cmake --install does it, into a staging folder (DESTDIR): the program, the
// media, the examples, the man page and the completion in place, and the installed qvpc runs the
// installed example with the installed media.
TEST_F(QvpcCli, InstallPutsEverythingInPlaceAndTheInstalledProgramRuns) {
  if (std::system("command -v cmake > /dev/null") != 0) GTEST_SKIP() << "cmake is not installed";
  const auto d = dir_.path();
  const std::filesystem::path build = std::filesystem::path(qvpc_).parent_path().parent_path();
  ASSERT_EQ(std::system(("DESTDIR=" + Q(d / "stage") + " cmake --install " + Q(build) +
                         " --prefix /opt/qv > " + Q(d / "install.log"))
                            .c_str()),
            0)
      << ReadHostFile(d / "install.log");
  const auto prefix = d / "stage" / "opt" / "qv";
  for (const char* file :
       {"bin/qvpc", "share/qvpc/media/quorvane/INSTALL.EXE", "share/qvpc/media/bootmoat/BMOAT.EXE",
        "share/qvpc/examples/removal.keys", "share/bash-completion/completions/qvpc",
        "share/doc/qvpc/README.md"}) {
    EXPECT_TRUE(std::filesystem::exists(prefix / file)) << file;
  }
  EXPECT_NE(ReadHostFile(prefix / "share/bash-completion/completions/qvpc")
                .find("complete -o filenames -F _qvpc qvpc"),
            std::string::npos);
  if (std::filesystem::exists(build / "qvpc.1")) {
    std::string page = ReadHostFile(prefix / "share/man/man1/qvpc.1");
    EXPECT_NE(page.find(".TH QVPC"), std::string::npos) << page.substr(0, 300);
    EXPECT_NE(page.find("\\-\\-record"), std::string::npos);
    if (std::system("command -v man > /dev/null") == 0) {
      EXPECT_EQ(std::system(("MANWIDTH=80 man -l " + Q(prefix / "share/man/man1/qvpc.1") + " > " +
                             Q(d / "man.txt") + " 2>&1")
                                .c_str()),
                0);
      const std::string man = ReadHostFile(d / "man.txt");
      EXPECT_NE(man.find("qvpc run"), std::string::npos) << man;
      // The synopsis: a line each command, an option never parted from its value, no blanks
      // stretched to justify a line.
      const std::string synopsis = man.substr(0, man.find("DESCRIPTION"));
      for (const char* part : {"[--adapter NAME]", "[--cwd L:\\PATH]", "[--media NAME=PATH]...",
                               "qvpc demo [--earlier] [--images] [DIR]\n",
                               "qvpc inspect [--all] FILE\n", "qvpc --help | --version\n"})
        EXPECT_NE(synopsis.find(part), std::string::npos) << part << "\n" << synopsis;
      for (const char* stretched : {"]  [", ".  [", "]  C"})
        EXPECT_EQ(synopsis.find(stretched), std::string::npos) << stretched << "\n" << synopsis;
    }
  }
  std::ofstream(d / "c" / "AUTOEXEC.BAT") << "@ECHO OFF\r\n";
  // No QVPC_MEDIA: the installed program finds its media beside it.
  EXPECT_EQ(std::system(("env -u QVPC_MEDIA " + Q(prefix / "bin" / "qvpc") + " run --drive A:" +
                         Q(prefix / "share/qvpc/media/quorvane") + " --drive C:" + Q(d / "c") +
                         " --keys " + Q(prefix / "share/qvpc/examples/fresh-install.keys") +
                         " --log " + Q(d / "log") + " A:INSTALL")
                            .c_str()),
            0);
  EXPECT_NE(ReadHostFile(d / "log").find("media A: inserted " +
                                         (prefix / "share/qvpc/media/bootmoat").string()),
            std::string::npos)
      << ReadHostFile(d / "log");
}

}  // namespace
}  // namespace frontend
