// qvpc on a real terminal: the qvpc binary runs in tmux, keys are sent to it as a person types
// them, and the screen is read back from tmux.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "harness/fat_tools.h"
#include "harness/test_pc.h"
#include "pc/drives/fat_format.h"
#include "world/standard_programs.h"

namespace frontend {
namespace {

std::string Quote(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// Runs a shell command; its standard output, and whether it succeeded.
bool Shell(const std::string& command, std::string* output = nullptr) {
  FILE* p = popen((command + " 2>/dev/null").c_str(), "r");
  if (!p) return false;
  std::string text;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) text.append(buf, n);
  int status = pclose(p);
  if (output) *output = text;
  return status == 0;
}

using harness::ReadHostFile;

// A tmux server of the test's own, with a known terminal type and no delay after Esc.
class Tmux {
 public:
  explicit Tmux(const std::filesystem::path& dir) : dir_(dir) {
    socket_ = "qvpc-test-" + std::to_string(getpid()) + "-" + dir.filename().string();
    std::ofstream(dir / "tmux.conf") << "set -g default-terminal tmux-256color\n"
                                        "set -g escape-time 0\n"
                                        "set -g history-limit 1000\n";
  }
  ~Tmux() { Shell(Base() + " kill-server"); }

  // A window running `command` on a terminal of width x height.
  bool Start(const std::string& window, const std::string& command, int width = 80,
             int height = 25) {
    std::string size = " -x " + std::to_string(width) + " -y " + std::to_string(height);
    if (!started_) {
      started_ = true;
      return Shell(Base() + " -f " + Quote((dir_ / "tmux.conf").string()) +
                   " new-session -d -s qv -n " + window + size + " " + Quote("exec " + command));
    }
    return Shell(Base() + " new-window -d -t qv -n " + window + " " + Quote("exec " + command));
  }
  void Keys(const std::string& window, const std::string& keys) {
    Shell(Base() + " send-keys -t qv:" + window + " " + keys);
  }
  // The visible screen; with `history`, everything the window ever scrolled off as well.
  std::string Screen(const std::string& window, bool escapes = false, bool history = false) {
    std::string out;
    Shell(Base() + " capture-pane -p" + (escapes ? " -e" : "") + (history ? " -S -" : "") +
              " -t qv:" + window,
          &out);
    return out;
  }
  std::string Format(const std::string& window, const std::string& format) {
    std::string out;
    Shell(Base() + " display -p -t qv:" + window + " " + Quote(format), &out);
    while (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
  }
  bool Resize(const std::string& window, int width, int height) {
    return Shell(Base() + " resize-window -t qv:" + window + " -x " + std::to_string(width) +
                 " -y " + std::to_string(height));
  }
  // Polls until `done` holds; false after a generous limit (sanitizer builds start slowly).
  static bool Until(const std::function<bool()>& done) {
    auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < limit) {
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return done();
  }
  bool Shows(const std::string& window, const std::string& text) {
    return Until([&] { return Screen(window).find(text) != std::string::npos; });
  }
  // Waits for the line that a command started by Wrapped() leaves when qvpc has ended: qvpc's
  // exit status, or -1.
  int Ended(const std::string& window) {
    constexpr std::string_view kMark = "qvpc ended with ";
    std::string all;
    if (!Until([&] {
          all = Screen(window, false, true);
          return all.find(kMark) != std::string::npos;
        }))
      return -1;
    return std::atoi(all.c_str() + all.find(kMark) + kMark.size());
  }
  // The process that the window's shell runs.
  int Child(const std::string& window) {
    std::string shell = Format(window, "#{pane_pid}");
    std::string children = ReadHostFile("/proc/" + shell + "/task/" + shell + "/children");
    return std::atoi(children.c_str());
  }

 private:
  std::string Base() const { return "tmux -u -L " + socket_; }

  std::filesystem::path dir_;
  std::string socket_;
  bool started_ = false;
};

class TerminalTmuxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* qvpc = std::getenv("QVPC");
    if (qvpc == nullptr || *qvpc == '\0') GTEST_SKIP() << "QVPC is not set";
    if (!Shell("tmux -V")) GTEST_SKIP() << "tmux is not installed";
    qvpc_ = qvpc;
    drive_ = dir_.path() / "a";
    std::filesystem::create_directories(drive_);
    auto file = pc::BuildProgramFile(world::HelloProgram());
    std::ofstream(drive_ / "HELLO.EXE", std::ios::binary)
        .write(reinterpret_cast<const char*>(file.data()),
               static_cast<std::streamsize>(file.size()));
    tmux_ = std::make_unique<Tmux>(dir_.path());
  }

  // qvpc running HELLO on the terminal, leaving its report as NAME.json. The shell stays after
  // it, so that the terminal can be looked at as qvpc left it.
  std::string Hello(const std::string& name, const std::string& options = "") {
    std::string qvpc = Quote(qvpc_) + " run --drive A:" + Quote(drive_.string()) + " --report " +
                       Quote(Report(name).string()) + " " + options + " HELLO";
    return "sh -c " + Quote(qvpc + "; echo \"qvpc ended with $?\"; exec sleep 600");
  }
  std::filesystem::path Report(const std::string& name) { return dir_.path() / (name + ".json"); }

  // The media the build wrote beside qvpc.
  std::filesystem::path Media() const {
    return std::filesystem::path(qvpc_).parent_path().parent_path() / "media";
  }

  // A whole installation typed at the terminal in `window`, each key once the screen before it
  // showed (so that none is typed ahead), the Bootmoat disk put into A: from the F12 menu; qvpc
  // must end with 0.
  void TypeTheInstallation(const std::string& window) {
    auto type = [&](const std::string& key) {
      std::string before = tmux_->Screen(window);
      tmux_->Keys(window, key);
      return Tmux::Until([&] { return tmux_->Screen(window) != before; });
    };
    for (const char* key : {"I", "Enter", "Enter", "Enter", "Space", "Enter", "Enter", "Enter"})
      ASSERT_TRUE(type(key)) << key << "\n" << tmux_->Screen(window);
    ASSERT_TRUE(type("F12"));
    ASSERT_TRUE(tmux_->Shows(window, "Bootmoat disk"));
    ASSERT_TRUE(type("1"));  // the Bootmoat disk
    tmux_->Keys(window, "Space");
    ASSERT_EQ(tmux_->Ended(window), 0) << tmux_->Screen(window, false, true);
  }

  // HELLO with QVPC_TEST_CRASH=crash (unless empty), no core file, and the tty modes printed
  // by stty once qvpc has ended.
  std::string Crashing(const std::string& crash) {
    std::string env = crash.empty() ? "" : "QVPC_TEST_CRASH=" + crash + " ";
    std::string qvpc = env + Quote(qvpc_) + " run --drive A:" + Quote(drive_.string()) + " HELLO";
    return "sh -c " +
           Quote("ulimit -c 0; " + qvpc + "; echo \"qvpc ended with $?\"; stty -a; exec sleep 600");
  }

  harness::TempDir dir_;
  std::string qvpc_;
  std::filesystem::path drive_;
  std::unique_ptr<Tmux> tmux_;
};

TEST_F(TerminalTmuxTest, KeysTypedOnTheTerminalReachTheProgramAsBiosCodes) {
  struct Case {
    std::string keys;  // as tmux send-keys names them
    std::string shown;
  };
  const Case cases[] = {
      {"x", "You pressed 'x'."},
      {"Escape", "You pressed scan code 1."},  // Esc with nothing after it
      {"Up", "You pressed scan code 72."},
      {"End", "You pressed scan code 79."},
      {"DC", "You pressed scan code 83."},
      {"F10", "You pressed scan code 68."},
      {"M-c", "You pressed scan code 46."},  // Alt+C
      {"BSpace", "You pressed scan code 14."},
      {"C-r", "You pressed scan code 19."},  // Ctrl+R reaches the program, not the shell
  };
  for (size_t i = 0; i < std::size(cases); ++i)
    ASSERT_TRUE(tmux_->Start("w" + std::to_string(i), Hello("w" + std::to_string(i))));
  for (size_t i = 0; i < std::size(cases); ++i) {
    std::string w = "w" + std::to_string(i);
    ASSERT_TRUE(tmux_->Shows(w, "Hello from qvpc.  Press a key:")) << tmux_->Screen(w);
    tmux_->Keys(w, cases[i].keys);
  }
  for (size_t i = 0; i < std::size(cases); ++i) {
    std::string w = "w" + std::to_string(i);
    EXPECT_EQ(tmux_->Ended(w), 0) << cases[i].keys << "\n" << tmux_->Screen(w, false, true);
    // The terminal is back as it was: normal screen, cursor shown.
    EXPECT_EQ(tmux_->Format(w, "#{alternate_on} #{cursor_flag}"), "0 1") << cases[i].keys;
    // The last screen stays on the terminal after qvpc has given it back.
    std::string all = tmux_->Screen(w, false, true);
    EXPECT_NE(all.find("Hello from qvpc.  Press a key:"), std::string::npos) << cases[i].keys;
    EXPECT_NE(all.find(cases[i].shown), std::string::npos) << cases[i].keys << "\n" << all;
    EXPECT_NE(ReadHostFile(Report(w)).find("\"ended\":\"exit\""), std::string::npos)
        << cases[i].keys;
  }
}

TEST_F(TerminalTmuxTest, ScreenHasThePcColoursAndTheCursorWhereTheProgramLeftIt) {
  ASSERT_TRUE(tmux_->Start("w", Hello("w")));
  ASSERT_TRUE(tmux_->Shows("w", "Press a key:"));
  EXPECT_EQ(tmux_->Format("w", "#{alternate_on} #{cursor_x} #{cursor_y} #{cursor_flag}"),
            "1 31 0 1");
  // Light grey on black from the 256-colour palette, not the terminal's own default colours.
  EXPECT_NE(tmux_->Screen("w", true).find("38;5;248"), std::string::npos);

  // The F12 menu, drawn in white and yellow on blue, over the PC's screen.
  tmux_->Keys("w", "F12");
  ASSERT_TRUE(tmux_->Shows("w", "qvpc: change disks"));
  std::string menu = tmux_->Screen("w", true);
  EXPECT_NE(menu.find("\x1b[38;5;227m qvpc: change disks"), std::string::npos) << menu;
  EXPECT_NE(menu.find("48;5;19m"), std::string::npos);
  EXPECT_NE(menu.find("╔"), std::string::npos);
  EXPECT_EQ(tmux_->Format("w", "#{cursor_flag}"), "0");
  tmux_->Keys("w", "Escape");
  ASSERT_TRUE(
      Tmux::Until([&] { return tmux_->Screen("w").find("change disks") == std::string::npos; }));
  EXPECT_EQ(tmux_->Format("w", "#{cursor_x} #{cursor_y} #{cursor_flag}"), "31 0 1");
  tmux_->Keys("w", "k");
  EXPECT_EQ(tmux_->Ended("w"), 0);
  EXPECT_NE(tmux_->Screen("w", false, true).find("You pressed 'k'."), std::string::npos);
}

TEST_F(TerminalTmuxTest, TheMenuChangesTheDiskWhileTheProgramWaits) {
  std::string log = (dir_.path() / "log").string();
  // A floppy image for the menu, beside the folder in the drive.
  const std::filesystem::path image = dir_.path() / "floppy.img";
  ASSERT_EQ(pc::WriteBlankImage(image, pc::FloppyLayout(pc::FloppyFormat::k1440K), {}), "");
  ASSERT_TRUE(tmux_->Start(
      "w", Hello("w", "--log " + Quote(log) + " --media " + Quote("Image=" + image.string()))));
  ASSERT_TRUE(tmux_->Shows("w", "Press a key:"));
  auto choose = [&](const char* digit) {
    tmux_->Keys("w", "F12");
    ASSERT_TRUE(tmux_->Shows("w", "(in the drive)"));
    tmux_->Keys("w", digit);
    ASSERT_TRUE(
        Tmux::Until([&] { return tmux_->Screen("w").find("change disks") == std::string::npos; }));
  };
  choose("1");  // the image
  tmux_->Keys("w", "F12");
  ASSERT_TRUE(tmux_->Shows("w", "(in the drive)"));
  EXPECT_NE(tmux_->Screen("w").find("1  Image  (in the drive)"), std::string::npos);
  tmux_->Keys("w", "Escape");
  ASSERT_TRUE(
      Tmux::Until([&] { return tmux_->Screen("w").find("change disks") == std::string::npos; }));
  // qvpc's own disks are in the menu too, as in the demo.
  tmux_->Keys("w", "F12");
  ASSERT_TRUE(tmux_->Shows("w", "(in the drive)"));
  const std::string menu = tmux_->Screen("w");
  EXPECT_NE(menu.find("Quorvane disk"), std::string::npos) << menu;
  EXPECT_NE(menu.find("Bootmoat disk"), std::string::npos) << menu;
  const size_t no_disk = menu.find("  No disk");
  ASSERT_NE(no_disk, std::string::npos) << menu;
  tmux_->Keys("w", "Escape");
  ASSERT_TRUE(
      Tmux::Until([&] { return tmux_->Screen("w").find("change disks") == std::string::npos; }));
  choose(std::string(1, menu[no_disk - 1]).c_str());
  tmux_->Keys("w", "x");
  EXPECT_EQ(tmux_->Ended("w"), 0);
  EXPECT_NE(ReadHostFile(log).find("media A: inserted " + image.string()), std::string::npos)
      << ReadHostFile(log);
  EXPECT_NE(ReadHostFile(log).find("media A: ejected"), std::string::npos) << ReadHostFile(log);
}

TEST_F(TerminalTmuxTest, ATerminalTooSmallGetsANoticeUntilItGrows) {
  ASSERT_TRUE(tmux_->Start("w", Hello("w"), 60, 20));
  ASSERT_TRUE(tmux_->Shows("w", "at least 80x25")) << tmux_->Screen("w");
  EXPECT_NE(tmux_->Screen("w").find("this one is 60x20"), std::string::npos);
  tmux_->Keys("w", "z");  // not for a screen nobody can see
  ASSERT_TRUE(tmux_->Resize("w", 80, 25));
  ASSERT_TRUE(tmux_->Shows("w", "Press a key:")) << tmux_->Screen("w");
  tmux_->Keys("w", "y");
  EXPECT_EQ(tmux_->Ended("w"), 0);
  EXPECT_NE(tmux_->Screen("w", false, true).find("You pressed 'y'."), std::string::npos);
}

TEST_F(TerminalTmuxTest, TheMenuAndStopSignalsEndTheRunAndGiveTheTerminalBack) {
  ASSERT_TRUE(tmux_->Start("menu", Hello("menu")));
  ASSERT_TRUE(tmux_->Start("signal", Hello("signal")));
  ASSERT_TRUE(tmux_->Shows("menu", "Press a key:"));
  ASSERT_TRUE(tmux_->Shows("signal", "Press a key:"));

  tmux_->Keys("menu", "F12");
  ASSERT_TRUE(tmux_->Shows("menu", "End the run"));
  tmux_->Keys("menu", "q");
  int pid = tmux_->Child("signal");
  ASSERT_GT(pid, 0);
  ASSERT_EQ(kill(pid, SIGTERM), 0);

  struct Case {
    std::string window;
    std::string message;
  };
  for (const Case& c : {Case{"menu", "the run was ended from the F12 menu"},
                        Case{"signal", "the run was stopped by SIGTERM"}}) {
    EXPECT_EQ(tmux_->Ended(c.window), 255) << c.window;
    std::string all = tmux_->Screen(c.window, false, true);
    EXPECT_NE(all.find("qvpc run: " + c.message), std::string::npos) << all;
    EXPECT_NE(all.find("Hello from qvpc.  Press a key:"), std::string::npos) << all;
    EXPECT_EQ(tmux_->Format(c.window, "#{alternate_on} #{cursor_flag}"), "0 1") << c.window;
    EXPECT_NE(ReadHostFile(Report(c.window)).find("\"ended\":\"quit\""), std::string::npos)
        << c.window;
  }
}

// The demo on a stock 80x24 terminal, in a folder whose name has a comma: the notice, F12, Q.
// The summary names what was still running and what the run changed, and the demo ends with 0.
TEST_F(TerminalTmuxTest, QuittingTheDemoFromTheTooSmallNoticeSummarisesTheRun) {
  std::filesystem::path demo = dir_.path() / "demo,pc";
  std::string command = "sh -c " + Quote(Quote(qvpc_) + " demo " + Quote(demo.string()) +
                                         "; echo \"qvpc ended with $?\"; exec sleep 600");
  ASSERT_TRUE(tmux_->Start("demo", command, 80, 24));
  ASSERT_TRUE(tmux_->Shows("demo", "at least 80x25")) << tmux_->Screen("demo");
  tmux_->Keys("demo", "F12");
  ASSERT_TRUE(tmux_->Shows("demo", "End the run")) << tmux_->Screen("demo");
  tmux_->Keys("demo", "q");
  EXPECT_EQ(tmux_->Ended("demo"), 0);  // the demo ended by its user is a success
  std::string all = tmux_->Screen("demo", false, true);
  EXPECT_NE(all.find("F12 for disks (the Bootmoat disk is there)"), std::string::npos) << all;
  EXPECT_NE(all.find("qvpc demo: the run was ended from the F12 menu"), std::string::npos) << all;
  EXPECT_NE(all.find("  started QVCOPY.EXE /QV"), std::string::npos) << all;
  EXPECT_NE(all.find("  QVCOPY.EXE was still running when the run ended"), std::string::npos)
      << all;
  EXPECT_NE(all.find("Nothing changed on C:."), std::string::npos) << all;
  EXPECT_NE(all.find("Nothing changed on D:."), std::string::npos) << all;
  EXPECT_EQ(all.find("terminate called"), std::string::npos) << all;
}

// A terminal qvpc cannot use is refused before anything runs, with the hint to use --keys; the
// demo then tells nothing of an earlier run.
TEST_F(TerminalTmuxTest, ATerminalThatCannotBeUsedIsRefusedAndTheDemoTellsNothingOld) {
  std::filesystem::path demo = dir_.path() / "demo";
  std::filesystem::create_directories(demo);
  std::ofstream(demo / "last.log") << "load STALE.EXE tail \"\" ok\n";
  struct Case {
    std::string window;
    std::string qvpc;
    std::string message;
  } cases[] = {
      {"demo", "env TERM=nosuchterm " + Quote(qvpc_) + " demo " + Quote(demo.string()),
       "qvpc demo: cannot use the terminal (TERM=nosuchterm"},
      {"dumb",
       "env TERM=dumb " + Quote(qvpc_) + " run --drive A:" + Quote(drive_.string()) + " HELLO",
       "qvpc run: cannot use the terminal (TERM=dumb"},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(
        tmux_->Start(c.window, "sh -c " + Quote(c.qvpc + "; echo \"qvpc ended with $?\"; exec "
                                                         "sleep 600")));
  }
  for (const Case& c : cases) {
    EXPECT_EQ(tmux_->Ended(c.window), 2) << c.window;
    std::string all = tmux_->Screen(c.window, false, true);
    EXPECT_NE(all.find(c.message), std::string::npos) << all;
    EXPECT_NE(all.find("give --keys FILE"), std::string::npos) << all;
    EXPECT_EQ(all.find("What happened"), std::string::npos) << all;
    EXPECT_EQ(all.find("STALE"), std::string::npos) << all;
  }
}

// The words of `text` after `mark`, split at blanks, semicolons and line ends.
std::vector<std::string> WordsAfter(const std::string& text, std::string_view mark) {
  std::vector<std::string> words;
  size_t at = text.find(mark);
  if (at == std::string::npos) return words;
  std::string word;
  for (char c : text.substr(at + mark.size())) {
    if (c == ' ' || c == ';' || c == '\n') {
      if (!word.empty()) words.push_back(word);
      word.clear();
    } else {
      word += c;
    }
  }
  if (!word.empty()) words.push_back(word);
  return words;
}

TEST_F(TerminalTmuxTest, ACrashGivesTheTerminalBackAndTheSignalStillEndsQvpc) {
  struct Case {
    std::string window;
    int signal;         // sent with kill while the F12 menu is open (cursor hidden)...
    std::string crash;  // ...or made by qvpc itself at the first key, as QVPC_TEST_CRASH asks
  };
  const Case cases[] = {
      {"segv", SIGSEGV, ""},
      {"bus", SIGBUS, ""},
      {"fpe", SIGFPE, ""},
      {"ill", SIGILL, ""},
      {"abrt", SIGABRT, ""},
      {"fault", SIGSEGV, "segv"},
      {"term", SIGABRT, "terminate"},
  };
  for (const Case& c : cases) ASSERT_TRUE(tmux_->Start(c.window, Crashing(c.crash)));
  for (const Case& c : cases) {
    ASSERT_TRUE(tmux_->Shows(c.window, "Press a key:")) << c.window;
    if (c.crash.empty()) {
      tmux_->Keys(c.window, "F12");
      ASSERT_TRUE(tmux_->Shows(c.window, "qvpc: change disks")) << c.window;
      ASSERT_EQ(tmux_->Format(c.window, "#{alternate_on} #{cursor_flag}"), "1 0");
      int pid = tmux_->Child(c.window);
      ASSERT_GT(pid, 0);
      ASSERT_EQ(kill(pid, c.signal), 0);
    } else {
      tmux_->Keys(c.window, "x");
    }
  }
  for (const Case& c : cases) {
    int status = tmux_->Ended(c.window);
    std::string all = tmux_->Screen(c.window, false, true);
    // The signal ended qvpc as it would have without the handler: by its default action, or
    // through the sanitizer's report in a sanitizer build.
    EXPECT_TRUE(status == 128 + c.signal ||
                (status == 1 && all.find("ERROR: AddressSanitizer") != std::string::npos))
        << c.window << " ended with " << status << "\n"
        << all;
    if (c.crash == "terminate") {
      EXPECT_NE(all.find("terminate called"), std::string::npos) << all;
    }
    // Normal screen, cursor shown, and the shell's tty modes: canonical input with echo.
    EXPECT_EQ(tmux_->Format(c.window, "#{alternate_on} #{cursor_flag}"), "0 1") << c.window;
    ASSERT_TRUE(Tmux::Until([&] {
      all = tmux_->Screen(c.window, false, true);
      return all.find("speed") != std::string::npos;
    })) << all;
    std::vector<std::string> modes = WordsAfter(all, "qvpc ended with ");
    for (const char* mode : {"icanon", "echo", "isig", "icrnl", "opost"}) {
      EXPECT_TRUE(std::find(modes.begin(), modes.end(), mode) != modes.end())
          << c.window << ": " << mode << " is off\n"
          << all;
    }
  }
}

// The contents of a folder tree: each file's path and bytes.
std::map<std::string, std::string> TreeContents(const std::filesystem::path& root) {
  std::map<std::string, std::string> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    if (entry.is_regular_file())
      files[std::filesystem::relative(entry.path(), root).string()] = ReadHostFile(entry.path());
  }
  return files;
}

// An installation typed at the terminal with --record, the Bootmoat disk put in from the F12
// menu; the key script it wrote, replayed headless on a C: like the one the terminal run began
// with, gives the same last screen and the same files.
TEST_F(TerminalTmuxTest, ARecordedTerminalRunReplaysHeadlessToTheSameScreenAndFiles) {
  const auto d = dir_.path();
  const std::filesystem::path media = Media();
  ASSERT_TRUE(std::filesystem::exists(media / "quorvane" / "INSTALL.EXE")) << media;
  for (const char* c : {"c1", "c2"}) {
    std::filesystem::create_directories(d / c);
    std::ofstream(d / c / "AUTOEXEC.BAT") << "@ECHO OFF\r\n";
  }
  std::string qvpc = Quote(qvpc_) + " run --drive A:" + Quote((media / "quorvane").string()) +
                     " --drive C:" + Quote((d / "c1").string()) + " --media " +
                     Quote("Bootmoat disk=" + (media / "bootmoat").string()) + " --record " +
                     Quote((d / "rec.keys").string()) + " --screen " + Quote((d / "s1").string()) +
                     " A:INSTALL";
  ASSERT_TRUE(
      tmux_->Start("w", "sh -c " + Quote(qvpc + "; echo \"qvpc ended with $?\"; exec sleep 600")));
  ASSERT_TRUE(tmux_->Shows("w", "Install Program on Hard-Drive")) << tmux_->Screen("w");
  ASSERT_NO_FATAL_FAILURE(TypeTheInstallation("w"));

  const std::string script = ReadHostFile(d / "rec.keys");
  EXPECT_NE(script.find("# waits: "), std::string::npos) << script;
  EXPECT_NE(script.find("!insert A: \"" + (media / "bootmoat").string() + "\""), std::string::npos)
      << script;
  std::string replay = Quote(qvpc_) + " run --drive A:" + Quote((media / "quorvane").string()) +
                       " --drive C:" + Quote((d / "c2").string()) + " --keys " +
                       Quote((d / "rec.keys").string()) + " --screen " +
                       Quote((d / "s2").string()) + " A:INSTALL";
  ASSERT_TRUE(Shell(replay)) << script;
  EXPECT_EQ(ReadHostFile(d / "s2"), ReadHostFile(d / "s1"));
  EXPECT_NE(ReadHostFile(d / "s1").find("BMDRVR.SYS written."), std::string::npos);
  auto installed = TreeContents(d / "c1");
  EXPECT_TRUE(installed.count("QVMAIN/QVPROF"));
  EXPECT_EQ(TreeContents(d / "c2"), installed);
}

// mtools writes to C:'s image from another shell while qvpc sits at the main menu (mtools takes
// no lock); the installation that follows allocates around the new file, the image is clean for
// fsck.fat, the other program's file is whole, and the run's log tells of the change.
TEST_F(TerminalTmuxTest, AnImageWrittenByAnotherProgramDuringARunStaysSound) {
  QV_NEED_TOOL(mkfs, "mkfs.fat");
  QV_NEED_TOOL(mcopy, "mcopy");
  QV_NEED_TOOL(mtype, "mtype");
  QV_NEED_TOOL(fsck, "fsck.fat");
  const auto d = dir_.path();
  const std::filesystem::path media = Media();
  ASSERT_TRUE(std::filesystem::exists(media / "quorvane" / "INSTALL.EXE")) << media;
  const std::filesystem::path image = d / "c.img";
  ASSERT_EQ(harness::RunTool(mkfs, {"-F", "16", "-C", image.string(), "16384"}).exit_code, 0);
  std::ofstream(d / "AUTOEXEC.BAT") << "@ECHO OFF\r\n";
  std::string note;
  for (int i = 0; i < 300; ++i)
    note += "a note written beside the PC, line " + std::to_string(i) + "\r\n";
  std::ofstream(d / "NOTE.TXT", std::ios::binary) << note;
  ASSERT_EQ(harness::RunTool(mcopy, {"-i", image.string(), (d / "AUTOEXEC.BAT").string(), "::/"})
                .exit_code,
            0);

  std::string qvpc = Quote(qvpc_) + " run --drive A:" + Quote((media / "quorvane").string()) +
                     " --drive C:" + Quote(image.string()) + " --media " +
                     Quote("Bootmoat disk=" + (media / "bootmoat").string()) + " --log " +
                     Quote((d / "run.log").string()) + " A:INSTALL";
  ASSERT_TRUE(
      tmux_->Start("w", "sh -c " + Quote(qvpc + "; echo \"qvpc ended with $?\"; exec sleep 600")));
  ASSERT_TRUE(tmux_->Shows("w", "Install Program on Hard-Drive")) << tmux_->Screen("w");
  const harness::ToolRun copied =
      harness::RunTool(mcopy, {"-i", image.string(), (d / "NOTE.TXT").string(), "::/G1.TXT"});
  ASSERT_EQ(copied.exit_code, 0) << copied.output;

  ASSERT_NO_FATAL_FAILURE(TypeTheInstallation("w"));

  const harness::ToolRun checked = harness::RunTool(fsck, {"-n", image.string()});
  EXPECT_EQ(checked.exit_code, 0) << checked.output;
  EXPECT_EQ(harness::RunTool(mtype, {"-i", image.string(), "::/G1.TXT"}).output, note);
  EXPECT_EQ(harness::RunTool(mtype, {"-i", image.string(), "::/QVMAIN/QVPROF"}).exit_code, 0);
  const std::string log = ReadHostFile(d / "run.log");
  EXPECT_NE(log.find("media C: the image was changed by another program"), std::string::npos)
      << log;
}

}  // namespace
}  // namespace frontend
