#pragma once

// The PC both dialogues are tested on: the program disk in A:, a hard disk C: and the other media
// at hand, on which INSTALL, QVCOPY (or a test program holding QVCOPY's state) runs from a key
// script; and the checks of what the screen shows. Header-only, for the tests.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/launcher_switch.h"
#include "convert/scrambler.h"
#include "harness/test_pc.h"
#include "pc/drives/drive.h"
#include "pc/machine.h"
#include "qvcopy/shared/qvcopy_state.h"
#include "world/key_script.h"
#include "world/media.h"
#include "world/script_key_source.h"
#include "world/scripted_run.h"
#include "world/standard_programs.h"

namespace harness {

namespace fs = std::filesystem;

// One screen as the program left it when it next waited for a key.
using world::Snapshot;
using world::Typed;

// text at (row, col), every cell of it in attr.
inline ::testing::AssertionResult TextAt(const Snapshot& s, int row, int col, std::string_view text,
                                         int attr) {
  const std::string shown = s.Text(row, col, static_cast<int>(text.size()));
  if (shown != text)
    return ::testing::AssertionFailure() << "row " << row << " col " << col << ": \"" << shown
                                         << "\", expected \"" << text << "\"";
  for (int i = 0; i < static_cast<int>(text.size()); ++i)
    if (s.Attr(row, col + i) != attr)
      return ::testing::AssertionFailure() << "row " << row << " col " << col + i << ": attribute "
                                           << int{s.Attr(row, col + i)} << ", expected " << attr;
  return ::testing::AssertionSuccess();
}

// Every cell of the rectangle in attr.
inline ::testing::AssertionResult AttrIn(const Snapshot& s, int top, int left, int bottom,
                                         int right, int attr) {
  for (int r = top; r <= bottom; ++r)
    for (int c = left; c <= right; ++c)
      if (s.Attr(r, c) != attr)
        return ::testing::AssertionFailure() << "row " << r << " col " << c << ": attribute "
                                             << int{s.Attr(r, c)} << ", expected " << attr;
  return ::testing::AssertionSuccess();
}

// A dialogue window's interior: the line at each row (padded with blanks to the 70 columns
// from column 5) in attr, every other row blank in attr; rows in `skip` are not looked at.
struct WindowLine {
  int row;
  std::string_view text;
};
inline ::testing::AssertionResult DialogueShows(const Snapshot& s, int attr,
                                                std::initializer_list<WindowLine> lines,
                                                std::initializer_list<int> skip = {}) {
  for (int row = 4; row <= 22; ++row) {
    if (std::find(skip.begin(), skip.end(), row) != skip.end()) continue;
    std::string expected(70, ' ');
    for (const WindowLine& l : lines)
      if (l.row == row) expected.replace(0, l.text.size(), l.text);
    ::testing::AssertionResult r = TextAt(s, row, 5, expected, attr);
    if (!r) return r;
  }
  return ::testing::AssertionSuccess();
}

// A window frame in style 3 (double lines across, single lines down), all in attr.
inline ::testing::AssertionResult FrameAt(const Snapshot& s, int top, int left, int bottom,
                                          int right, int attr) {
  const int width = right - left - 1;
  const std::string across(static_cast<size_t>(width), '\xCD');
  for (auto r : {TextAt(s, top, left, "\xD5" + across + "\xB8", attr),
                 TextAt(s, bottom, left, "\xD4" + across + "\xBE", attr)})
    if (!r) return r;
  for (int row = top + 1; row < bottom; ++row)
    for (int col : {left, right})
      if (auto r = TextAt(s, row, col, "\xB3", attr); !r) return r;
  return ::testing::AssertionSuccess();
}

// The lines of a text file, without their CR LF.
inline std::vector<std::string> TextLines(const std::string& bytes) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < bytes.size()) {
    size_t end = bytes.find("\r\n", start);
    if (end == std::string::npos) end = bytes.size();
    lines.push_back(bytes.substr(start, end - start));
    start = end + 2;
  }
  return lines;
}

// The settings of a settings file in the current format: each line unscrambled at its length.
inline std::vector<std::string> PlainSettings(const std::string& bytes) {
  std::vector<std::string> settings;
  for (const std::string& line : TextLines(bytes))
    settings.push_back(convert::Unscramble(line, static_cast<int>(line.size())));
  return settings;
}

// A settings file in the current format.
inline std::string ScrambledSettings(std::initializer_list<std::string_view> settings) {
  std::string bytes;
  for (std::string_view s : settings)
    bytes += convert::Scramble(s, static_cast<int>(s.size())) + "\r\n";
  return bytes;
}

// The colours of the test PC's VGA.
inline constexpr uint8_t kTextAttr = 0x1F;
inline constexpr uint8_t kBarAttr = 0x70;
inline constexpr uint8_t kTitleAttr = 0x30;
inline constexpr uint8_t kShadowAttr = 0x08;
inline constexpr uint8_t kRedAttr = 0x4F;

// A text expected at (row, col), every cell of it in attr (ScreenShows).
struct Expected {
  int row;
  int col;
  std::string_view text;
  uint8_t attr;
};

// Each text at its place, every cell of it in its attribute.
inline ::testing::AssertionResult ScreenShows(const Snapshot& s,
                                              std::initializer_list<Expected> texts) {
  for (const Expected& e : texts) {
    if (::testing::AssertionResult r = TextAt(s, e.row, e.col, e.text, e.attr); !r) return r;
  }
  return ::testing::AssertionSuccess();
}

// A dialogue line of the main removal window: row WinTop + offset, column TextCol, TextAttr.
inline Expected Line(int offset, std::string_view text) {
  return {3 + offset, 5, text, kTextAttr};
}

// A dialogue line as the 70 cells of the window's inside show it.
inline std::string Pad(std::string_view text) {
  std::string s(text);
  s.resize(70, ' ');
  return s;
}

inline std::string TrimRight(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}
inline std::string Trim(std::string s) {
  s.erase(0, std::min(s.find_first_not_of(' '), s.size()));
  return TrimRight(s);
}

// The lines of the PROBLEM! box, without their centring blanks.
inline std::vector<std::string> BoxLines(const Snapshot& s) {
  std::vector<std::string> lines;
  for (int row = 11; row <= 13; ++row) {
    std::string line = Trim(s.Text(row, 17, 48));
    if (!line.empty()) lines.push_back(line);
  }
  return lines;
}

// Key script tokens that replace an input field's text: the new text, then Del often enough to
// take away what the field held after it.
inline std::string Retype(std::string_view text) {
  std::string script = world::Typed(text);
  for (int i = 0; i < 65; ++i) script += "Del ";
  return script;
}

// Records the texts that pass through one stretch of a screen row, as each later write into
// video memory finds them; the machine's own observer still sees every access.
class RowWatcher : public pc::VideoAccessObserver {
 public:
  RowWatcher(pc::Machine& m, int row, int col, size_t count)
      : m_(m), row_(row), col_(col), count_(count) {}
  void OnVideoAccess(uint32_t linear, bool write) override {
    m_.video().OnVideoAccess(linear, write);
    if (!write) return;
    std::string text = ScreenRow(m_, row_).substr(static_cast<size_t>(col_ - 1), count_);
    while (!text.empty() && text.back() == ' ') text.pop_back();
    if (seen.empty() || seen.back() != text) seen.push_back(text);
  }
  std::vector<std::string> seen;

  // The texts as they stood when they were written in full: those that the next one does not
  // merely continue.
  std::vector<std::string> Finished() const {
    std::vector<std::string> done;
    for (size_t i = 0; i < seen.size(); ++i)
      if (!seen[i].empty() && (i + 1 == seen.size() || seen[i + 1].rfind(seen[i], 0) != 0))
        done.push_back(seen[i]);
    return done;
  }

 private:
  pc::Machine& m_;
  int row_, col_;
  size_t count_;
};

// A FileList name as the host folder stores it: a name without extension has no dot.
inline std::string HostName(std::string_view list_name) {
  std::string s(list_name);
  if (!s.empty() && s.back() == '.') s.pop_back();
  return s;
}

// The nine product files and QVPASS, each holding its own name.
inline void WriteProductFiles(const std::filesystem::path& dir) {
  for (std::string_view name : qvcopy::kFileList)
    WriteHostFile(dir / HostName(name), HostName(name));
  WriteHostFile(dir / "QVPASS", "QVPASS");
}

// The program disk in A:, a hard disk C:, and the Bootmoat disk and an earlier installation at
// hand. Run runs a command line from a key script and keeps what it showed; RunRemoval chooses
// Remove in the main menu first and holds the script to its keys.
class ProductPc {
 public:
  explicit ProductPc(pc::Adapter adapter = pc::Adapter::kVga) {
    media_ = builder.Folder("media");
    a = Medium("quorvane");
    bootmoat = Medium("bootmoat");
    // The media as folders (their images are not needed here).
    for (const std::string& err : {world::WriteQuorvaneDisk(a), world::WriteBootmoatDisk(bootmoat),
                                   world::WriteEarlierInstallation(Medium("earlier"))}) {
      if (!err.empty()) ADD_FAILURE() << err;
    }
    builder.config.adapter = adapter;
    builder.programs = world::StandardPrograms();
    pc::DriveConfig floppy;
    floppy.kind = pc::DriveKind::kFloppy;
    floppy.path = a;
    builder.Configure('A', floppy);
    c = builder.Drive('C');
  }

  PcBuilder builder;
  // The program disk, the Bootmoat disk and C:'s folder.
  fs::path a, bootmoat, c;

  // The media: "quorvane", "bootmoat", "earlier", a folder of the test's own, or a whole path.
  fs::path Medium(const std::string& name) { return media_ / name; }

  // A host file or folder of a drive, by its DOS path without the drive ("QVMAIN\\QVPROF").
  fs::path Host(char drive, std::string_view path) {
    std::string p(path);
    for (char& c : p)
      if (c == '\\') c = '/';
    return builder.ConfigOf(drive).path / p;
  }
  void Write(char drive, std::string_view path, std::string_view bytes) {
    WriteHostFile(Host(drive, path), bytes);
  }
  std::string Read(char drive, std::string_view path) { return ReadHostFile(Host(drive, path)); }
  bool Exists(char drive, std::string_view path) { return fs::exists(Host(drive, path)); }
  // An earlier installation's files, as the media hold them, in a directory of a drive.
  void PutEarlierInstallation(char drive, std::string_view dir) {
    fs::create_directories(Host(drive, dir));
    for (const auto& e : fs::directory_iterator(Medium("earlier")))
      fs::copy_file(e.path(), Host(drive, dir) / e.path().filename());
  }

  // A fault rule in qvpc's --fault syntax, in force from the start of the next run.
  void Fault(std::string text) { faults_.push_back(std::move(text)); }
  // Takes every fault rule off the drives, so that the next run finds sound hardware again.
  void ClearFaults() {
    faults_.clear();
    if (!machine_) return;
    for (uint8_t i = 0; i < pc::DriveTable::kDriveCount; ++i)
      if (pc::Drive* d = builder.files->drives().Find(i)) d->faults() = pc::DriveFaults{};
  }

  // A test program, run as A:QVTEST, that gets QVCOPY's state as QVCOPY would build it.
  void AddTestProgram(std::function<void(qvcopy::QvCopy&)> body) {
    test_body_ = std::move(body);
    builder.AddProgram('A', "QVTEST.EXE", "qvtest", [this](pc::ProgramContext& ctx) {
      qvcopy::QvCopy q(ctx);
      test_body_(q);
    });
  }

  // Builds the PC, once; the drive layer is then in builder.files.
  pc::Machine& Build(char current = 'A') {
    if (!machine_) {
      machine_ = builder.Build(current);
      for (const std::string& f : faults_) EXPECT_EQ(builder.files->drives().AddFault(f), "") << f;
    }
    return *machine_;
  }

  // DOS attributes of a file, set through DOS (the PC is built if it was not yet) and read.
  void SetAttributes(std::string_view dos_path, uint16_t attributes) {
    Build('A');
    ASSERT_TRUE(builder.files->file_system().SetAttributes(dos_path, attributes).ok()) << dos_path;
  }
  int Attributes(std::string_view dos_path) {
    const auto got = builder.files->file_system().GetAttributes(dos_path);
    return got.ok() ? got.value : -1;
  }

  // Runs a command line with a key script; "!dump NAME" keeps the screen as snapshot NAME and
  // "!insert A: NAME" inserts a medium by its name (or path). The PC is built by the first run
  // and kept.
  void Run(std::string_view script, std::string_view command = "A:INSTALL", char current = 'A') {
    world::KeyScriptResult keys = world::ParseKeyScript(script);
    ASSERT_EQ(keys.error, "");
    Build(current);
    world::ScriptKeySource::Actions actions;
    actions.dump = [this](const std::string& name) {
      snapshots[name] = world::TakeSnapshot(*machine_);
    };
    actions.insert = [this](char drive, const std::string& name) {
      return builder.files->InsertMedium(drive, Medium(name), false);
    };
    actions.eject = [this](char drive) { return builder.files->EjectMedium(drive); };
    const world::ScriptedRun run =
        world::RunScripted(*machine_, std::move(keys.steps), actions, command);
    keys_ran_out = run.keys_ran_out;
    EXPECT_EQ(run.script_error, "");
    keys_left = run.keys_left;
    final_screen = world::TakeSnapshot(*machine_);
  }

  // A run held to its script: the program never waits for a key after the last, and no key is
  // left over unless keys_may_remain. Returns QVCOPY's return code (-1 when it did not end).
  int RunKeys(std::string_view script, std::string_view command = "A:INSTALL") {
    Run(script, command);
    EXPECT_FALSE(keys_ran_out) << "the program waited for a key after the script's last";
    if (!keys_may_remain) {
      EXPECT_EQ(keys_left, 0u) << "keys left over";
    }
    return ExitCode();
  }
  // The removal: the menu's R, then the key script. QVCOPY run on its own keeps the screen it
  // leaves at a hand-off, which the launcher would write on.
  int RunRemoval(std::string_view script, std::string_view command = "A:INSTALL") {
    return RunKeys("R " + std::string(script), command);
  }
  int RunRemovalInQvcopy(std::string_view script) {
    return RunRemoval(script, "A:QVCOPY " + std::string(common::LauncherSwitch));
  }

  // The key script line that puts the Bootmoat disk into drive A:.
  std::string InsertBootmoat() const { return "\n!insert A: \"" + bootmoat.string() + "\"\n"; }

  std::string Row(int row) { return ScreenRow(*machine_, row); }
  // The printed lines at the bottom of the final screen, trailing empty rows left out.
  std::vector<std::string> BottomLines(size_t count) {
    std::vector<std::string> rows;
    for (int r = 1; r <= 25; ++r) rows.push_back(TrimRight(Row(r)));
    while (!rows.empty() && rows.back().empty()) rows.pop_back();
    count = std::min(count, rows.size());
    return {rows.end() - static_cast<std::ptrdiff_t>(count), rows.end()};
  }

  pc::Machine& machine() { return *machine_; }

  // The return code of the last QVCOPY or QVTEST run, -1 when none ended.
  int ExitCode() const { return world::ExitCodeOf(machine_->log(), {"QVCOPY.EXE", "QVTEST.EXE"}); }
  // The command tails with which BMOAT.EXE was started.
  std::vector<std::string> BmoatTails() const { return world::BmoatTails(machine_->log()); }
  int Beeps() const { return world::CountTones(machine_->log(), world::kErrorBeepHz); }
  char CurrentDrive() const { return pc::KernelOf(*machine_).drive_layer()->CurrentDrive(); }
  std::string CurrentDirectory(char drive) const {
    return pc::KernelOf(*machine_).drive_layer()->CurrentDirectory(drive);
  }

  std::map<std::string, Snapshot> snapshots;
  Snapshot final_screen;
  bool keys_ran_out = false;
  size_t keys_left = 0;
  bool keys_may_remain = false;

 private:
  fs::path media_;
  std::vector<std::string> faults_;
  std::function<void(qvcopy::QvCopy&)> test_body_;
  std::unique_ptr<pc::Machine> machine_;
};

}  // namespace harness
