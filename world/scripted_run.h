#pragma once

// A run of one command line on a PC from a key script, and what the run left: the screen as a
// snapshot, the return codes, tones and Bootmoat hand-offs the event log tells. Tests, the
// benchmarks and the screenshots drive whole dialogues through it.

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "pc/events.h"
#include "pc/kernel/kernel.h"
#include "pc/machine.h"
#include "world/key_script.h"
#include "world/script_key_source.h"

namespace world {

inline constexpr int kSnapshotRows = 25;
inline constexpr int kSnapshotColumns = 80;
// The speaker's error beep: the tone of the programs' "wrong key".
inline constexpr uint32_t kErrorBeepHz = 880;

// The active page as a program left it, rows and columns from 1.
struct Snapshot {
  // Character in the low byte, attribute in the high byte, row by row.
  std::array<uint16_t, kSnapshotRows * kSnapshotColumns> cells{};
  int cursor_row = 0, cursor_col = 0;
  bool cursor_visible = false;
  int beeps = 0;  // error beeps sounded so far in the run

  uint8_t Char(int row, int col) const { return static_cast<uint8_t>(Cell(row, col)); }
  uint8_t Attr(int row, int col) const { return static_cast<uint8_t>(Cell(row, col) >> 8); }
  std::string Text(int row, int col, size_t count) const;
  std::string Row(int row) const { return Text(row, 1, kSnapshotColumns); }
  std::vector<std::string> Rows() const;
  // The rows that hold anything but blanks, without trailing blanks, top to bottom.
  std::vector<std::string> Lines() const;

 private:
  uint16_t Cell(int row, int col) const {
    return cells[static_cast<size_t>((row - 1) * kSnapshotColumns + (col - 1))];
  }
};

Snapshot TakeSnapshot(pc::Machine& m);

// What the scripted runs, the tests and the sweep read of a run's events.
// The last end (not abandoned) of a program whose name ends in one of these ("QVCOPY.EXE").
const pc::ProgramEnded* LastEnd(const pc::EventLog& log,
                                std::initializer_list<std::string_view> programs);
// The return code of the last end of one of the programs, -1 when none ended.
int ExitCodeOf(const pc::EventLog& log, std::initializer_list<std::string_view> programs);
// The command tails with which BMOAT.EXE was started, in order.
std::vector<std::string> BmoatTails(const pc::EventLog& log);
// Whether a program of this name was loaded and ran.
bool Loaded(const pc::EventLog& log, std::string_view program);
// The tones of freq_hz sounded so far.
int CountTones(const pc::EventLog& log, uint32_t freq_hz);

// A key script token that types text: in quotes, with quotes and backslashes escaped, and a
// blank after it.
std::string Typed(std::string_view text);

struct ScriptedRun {
  pc::ExecResult exec;
  bool keys_ran_out = false;  // the program waited for a key after the script's last
  std::string script_error;   // a step of the script that failed (a medium not inserted...)
  size_t keys_left = 0;
};

// Runs the command line with the script's keys and actions; the keyboard keeps the source.
ScriptedRun RunScripted(pc::Machine& m, std::vector<ScriptStep> steps,
                        ScriptKeySource::Actions actions, std::string_view command);

}  // namespace world
