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

int ExitCodeOf(const pc::EventLog& log, std::initializer_list<std::string_view> programs) {
  int code = -1;
  for (const std::string& line : log.lines()) {
    if (line.rfind("end ", 0) != 0) continue;
    for (std::string_view program : programs) {
      const std::string ended = std::string(program) + " code ";
      if (size_t at = line.find(ended); at != std::string::npos)
        code = std::stoi(line.substr(at + ended.size()));
    }
  }
  return code;
}

std::vector<std::string> BmoatTails(const pc::EventLog& log) {
  std::vector<std::string> tails;
  const std::string load = "load BMOAT.EXE tail \"";
  for (const std::string& line : log.lines())
    if (line.rfind(load, 0) == 0)
      tails.push_back(line.substr(load.size(), line.find('"', load.size()) - load.size()));
  return tails;
}

int CountTones(const pc::EventLog& log, uint32_t freq_hz) {
  const std::string tone = "tone " + std::to_string(freq_hz) + " Hz";
  int n = 0;
  for (const std::string& line : log.lines())
    if (line.rfind(tone, 0) == 0) ++n;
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
