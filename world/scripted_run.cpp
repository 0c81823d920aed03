#include "world/scripted_run.h"

#include <memory>

namespace world {

std::string Snapshot::Text(int row, int col, size_t count) const {
  std::string t;
  for (size_t i = 0; i < count; ++i)
    t.push_back(static_cast<char>(Char(row, col + static_cast<int>(i))));
  return t;
}

std::vector<std::string> Snapshot::Rows() const {
  std::vector<std::string> rows;
  for (int r = 1; r <= kSnapshotRows; ++r) rows.push_back(Row(r));
  return rows;
}

std::vector<std::string> Snapshot::Lines() const {
  std::vector<std::string> lines;
  for (std::string row : Rows()) {
    row.erase(row.find_last_not_of(' ') + 1);
    if (!row.empty()) lines.push_back(row);
  }
  return lines;
}

Snapshot TakeSnapshot(pc::Machine& m) {
  Snapshot s;
  const pc::VideoBios& v = m.video();
  const uint32_t base = v.PageBase(v.active_page());
  for (uint32_t i = 0; i < s.cells.size(); ++i) s.cells[i] = m.memory().Peek16(base + 2 * i);
  auto [r, c] = v.CursorPos(v.active_page());
  s.cursor_row = r + 1;
  s.cursor_col = c + 1;
  s.cursor_visible = v.CursorVisible();
  s.beeps = CountTones(m.log(), kErrorBeepHz);
  return s;
}

const pc::ProgramEnded* LastEnd(const pc::EventLog& log,
                                std::initializer_list<std::string_view> programs) {
  const pc::ProgramEnded* last = nullptr;
  for (const pc::Event& event : log.events()) {
    const auto* ended = std::get_if<pc::ProgramEnded>(&event);
    if (ended == nullptr || ended->abandoned) continue;
    for (std::string_view program : programs) {
      if (std::string_view(ended->program).ends_with(program)) last = ended;
    }
  }
  return last;
}

int ExitCodeOf(const pc::EventLog& log, std::initializer_list<std::string_view> programs) {
  const pc::ProgramEnded* ended = LastEnd(log, programs);
  return ended == nullptr ? -1 : ended->code;
}

std::vector<std::string> BmoatTails(const pc::EventLog& log) {
  std::vector<std::string> tails;
  for (const pc::Event& event : log.events()) {
    const auto* loaded = std::get_if<pc::ProgramLoaded>(&event);
    if (loaded != nullptr && loaded->program == "BMOAT.EXE")
      tails.push_back(pc::LoggedTail(loaded->tail));
  }
  return tails;
}

bool Loaded(const pc::EventLog& log, std::string_view program) {
  for (const pc::Event& event : log.events()) {
    const auto* loaded = std::get_if<pc::ProgramLoaded>(&event);
    if (loaded != nullptr && loaded->error == 0 && loaded->program == program) return true;
  }
  return false;
}

int CountTones(const pc::EventLog& log, uint32_t freq_hz) {
  int n = 0;
  for (const pc::Event& event : log.events()) {
    const auto* tone = std::get_if<pc::Tone>(&event);
    if (tone != nullptr && tone->freq_hz == freq_hz) ++n;
  }
  return n;
}

std::string Typed(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '\\' || c == '"') out.push_back('\\');
    out.push_back(c);
  }
  return out + "\" ";
}

ScriptedRun RunScripted(pc::Machine& m, std::vector<ScriptStep> steps,
                        ScriptKeySource::Actions actions, std::string_view command) {
  auto source = std::make_shared<ScriptKeySource>(std::move(steps), std::move(actions));
  m.keyboard().SetSource(source);
  ScriptedRun run;
  try {
    run.exec = pc::KernelOf(m).RunCommand(command);
  } catch (const pc::KeysRanOut&) {
    run.keys_ran_out = true;
  }
  run.script_error = source->error();
  run.keys_left = source->remaining();
  return run;
}

}  // namespace world
