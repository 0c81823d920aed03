#pragma once

// Test support for removal/: a PC on which INSTALL and QVCOPY run the removal dialogue from key
// scripts. Header-only, for the test binary.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/launcher_switch.h"
#include "harness/test_pc.h"
#include "qvcopy/shared/qvcopy_state.h"
#include "world/key_script.h"
#include "world/media.h"
#include "world/script_key_source.h"
#include "world/scripted_run.h"
#include "world/standard_programs.h"

namespace harness {

using harness::ReadHostFile;
using harness::WriteHostFile;

// What the screen showed at a !dump of the key script.
using world::Snapshot;
using world::TakeSnapshot;

// The colours of the test PC's VGA.
inline constexpr uint8_t kTextAttr = 0x1F;
inline constexpr uint8_t kBarAttr = 0x70;
inline constexpr uint8_t kTitleAttr = 0x30;
inline constexpr uint8_t kShadowAttr = 0x08;
inline constexpr uint8_t kRedAttr = 0x4F;

// A text expected at (row, col), every cell of it in attr.
struct Expected {
  int row;
  int col;
  std::string_view text;
  uint8_t attr;
};

inline void ExpectScreen(const Snapshot& s, std::initializer_list<Expected> lines) {
  for (const Expected& e : lines) {
    EXPECT_EQ(s.Text(e.row, e.col, e.text.size()), e.text) << "row " << e.row;
    for (size_t i = 0; i < e.text.size(); ++i)
      EXPECT_EQ(s.Attr(e.row, e.col + static_cast<int>(i)), e.attr)
          << "row " << e.row << " col " << e.col + static_cast<int>(i);
  }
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
    std::string text = harness::ScreenRow(m_, row_).substr(static_cast<size_t>(col_ - 1), count_);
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

// The program disk in A:, a hard disk C: and the Bootmoat disk at hand. A run starts INSTALL
// (or QVCOPY itself) and chooses Remove in the main menu before the script's keys.
class RemovalPc {
 public:
  RemovalPc() {
    builder.programs = world::StandardPrograms();
    a = builder.Folder("quorvane");
    bootmoat = builder.Folder("bootmoat");
    EXPECT_EQ(world::WriteQuorvaneDisk(a), "");
    EXPECT_EQ(world::WriteBootmoatDisk(bootmoat), "");
    pc::DriveConfig floppy;
    floppy.kind = pc::DriveKind::kFloppy;
    floppy.path = a;
    builder.Configure('A', floppy);
    c = builder.Drive('C');
  }

  // Builds the PC; the drive layer is then in builder.files.
  pc::Machine& Build(char current = 'A') {
    machine = builder.Build(current);
    return *machine;
  }

  // Sets DOS attributes of a file or directory on the built PC.
  void SetAttributes(std::string_view dos_path, uint16_t attributes) {
    ASSERT_TRUE(builder.files->file_system().SetAttributes(dos_path, attributes).ok()) << dos_path;
  }
  // The DOS attributes of a file or directory on the built PC; -1 when it is not there.
  int Attributes(std::string_view dos_path) {
    const auto got = builder.files->file_system().GetAttributes(dos_path);
    return got.ok() ? got.value : -1;
  }

  // Runs the command with the menu's R and then the key script, and returns QVCOPY's return
  // code (-1 when it did not end). !dump NAME keeps the screen in screens[NAME]. QVCOPY run on
  // its own keeps the screen it leaves at a hand-off, which the launcher would write on.
  int Run(std::string_view script, std::string_view command = "A:INSTALL") {
    return RunKeys("R " + std::string(script), command);
  }
  int RunQvcopy(std::string_view script) {
    return Run(script, "A:QVCOPY " + std::string(common::LauncherSwitch));
  }
  // The same without the menu's R, for an installation first.
  int RunKeys(std::string_view script, std::string_view command = "A:INSTALL") {
    if (!machine) Build();
    world::KeyScriptResult parsed = world::ParseKeyScript(script);
    EXPECT_EQ(parsed.error, "");
    world::ScriptKeySource::Actions actions;
    actions.dump = [this](const std::string& name) { screens[name] = TakeSnapshot(*machine); };
    pc::DosFileCalls* files = builder.files;
    actions.insert = [files](char drive, const std::string& path) {
      return files->InsertMedium(drive, path, false);
    };
    actions.eject = [files](char drive) { return files->EjectMedium(drive); };
    const world::ScriptedRun run = world::RunScripted(*machine, parsed.steps, actions, command);
    EXPECT_FALSE(run.keys_ran_out) << "the program waited for a key after the script's last";
    EXPECT_EQ(run.script_error, "");
    if (!keys_may_remain) {
      EXPECT_EQ(run.keys_left, 0u) << "keys left over";
    }
    return QvcopyCode();
  }

  int QvcopyCode() const { return world::ExitCodeOf(machine->log(), {"QVCOPY.EXE"}); }
  // The command tails with which BMOAT.EXE was started.
  std::vector<std::string> BmoatTails() const { return world::BmoatTails(machine->log()); }

  // The key script line that puts the Bootmoat disk into drive A:.
  std::string InsertBootmoat() const { return "\n!insert A: \"" + bootmoat.string() + "\"\n"; }

  std::string Row(int row) { return harness::ScreenRow(*machine, row); }
  // The printed lines at the bottom of the final screen, trailing empty rows left out.
  std::vector<std::string> BottomLines(size_t count) {
    std::vector<std::string> rows;
    for (int r = 1; r <= 25; ++r) rows.push_back(TrimRight(Row(r)));
    while (!rows.empty() && rows.back().empty()) rows.pop_back();
    count = std::min(count, rows.size());
    return {rows.end() - static_cast<std::ptrdiff_t>(count), rows.end()};
  }
  int Tones() const { return world::CountTones(machine->log(), world::kErrorBeepHz); }
  char CurrentDrive() {
    return static_cast<char>('A' + builder.files->file_system().current_drive());
  }

  harness::PcBuilder builder;
  std::unique_ptr<pc::Machine> machine;
  std::map<std::string, Snapshot> screens;
  bool keys_may_remain = false;
  std::filesystem::path a, c, bootmoat;
};

}  // namespace harness
