#include "sweep/sweep.h"

#include <algorithm>
#include <sstream>

#include "harness/test_pc.h"

namespace sweep {

namespace {

using pc::FaultCall;

constexpr FaultKind kFaultKinds[] = {
    {"read device error", "C:read:{}:device=11", 'C', FaultCall::kRead},
    {"write device error", "C:write:{}:device=10", 'C', FaultCall::kWrite},
    {"open error", "C:open:{}:error=5", 'C', FaultCall::kOpen},
    {"create error", "C:create:{}:error=5", 'C', FaultCall::kCreate},
    {"delete error", "C:delete:{}:error=5", 'C', FaultCall::kDelete},
    {"rename error", "C:rename:{}:error=5", 'C', FaultCall::kRename},
    {"mkdir error", "C:mkdir:{}:error=5", 'C', FaultCall::kMkdir},
    {"rmdir error", "C:rmdir:{}:error=5", 'C', FaultCall::kRmdir},
    {"chdir error", "C:chdir:{}:error=3", 'C', FaultCall::kChdir},
    {"attr error", "C:attr:{}:error=5", 'C', FaultCall::kAttr},
    {"find error", "C:find:{}:error=5", 'C', FaultCall::kFind},
    // A search that answers "no such file" (DOS's own 18, the extended error too) for a name
    // that is there.
    {"find misses", "C:find:{}:error=18", 'C', FaultCall::kFind},
    {"open device error", "C:open:{}:device=2", 'C', FaultCall::kOpen},
    {"create device error", "C:create:{}:device=2", 'C', FaultCall::kCreate},
    {"delete device error", "C:delete:{}:device=2", 'C', FaultCall::kDelete},
    {"rename device error", "C:rename:{}:device=2", 'C', FaultCall::kRename},
    {"attr device error", "C:attr:{}:device=2", 'C', FaultCall::kAttr},
    {"find device error", "C:find:{}:device=2", 'C', FaultCall::kFind},
    {"open sharing violation", "C:open:{}:sharing", 'C', FaultCall::kOpen},
    {"create sharing violation", "C:create:{}:sharing", 'C', FaultCall::kCreate},
    {"disk full", "C:write:{}:full", 'C', FaultCall::kWrite},
    {"medium removed", "C:eject-at={}", 'C', std::nullopt},
    {"A: read device error", "A:read:{}:device=11", 'A', FaultCall::kRead},
    {"A: medium removed", "A:eject-at={}", 'A', std::nullopt},
};

std::string RuleFor(const FaultKind& kind, uint32_t n) {
  std::string rule(kind.rule);
  rule.replace(rule.find("{}"), 2, std::to_string(n));
  return rule;
}

uint32_t CallsOf(const ReplayResult& clean, const FaultKind& kind) {
  const CallCounts& counts = kind.drive == 'A' ? clean.a_calls : clean.c_calls;
  return kind.counted ? counts.of(*kind.counted) : counts.all;
}

// The call numbers a sweep visits: all of them, or a sample that keeps the first and the last.
std::vector<uint32_t> Numbers(uint32_t calls, int stride, size_t kind_index) {
  std::vector<uint32_t> numbers;
  for (uint32_t n = 1; n <= calls; ++n) {
    const bool sampled = n == 1 || n == calls || (n + kind_index) % stride == 0;
    if (stride <= 1 || sampled) numbers.push_back(n);
  }
  return numbers;
}

bool KeepsEveryInvariant(const Baseline& b, const ReplayResult& run) {
  for (const Invariant& invariant : Invariants())
    if (!invariant.check(b, run).empty()) return false;
  return true;
}

// An old file left under its aside name beside the new one, because its erase was refused.
bool OldFileLeftAside(const ReplayResult& run) {
  const std::string dir = std::string(kProductDir) + "\\";
  return std::any_of(run.c.begin(), run.c.end(), [&dir](const auto& entry) {
    return entry.first.starts_with(dir) && entry.first.ends_with(".$$O");
  });
}

bool Stopped(const ReplayResult& run) {
  return run.qvcopy_aborted || run.c_medium_gone;
}

bool LeftJournal(const ReplayResult& run) {
  return run.c.count(std::string(kErasingJournal)) || run.c.count(std::string(kHandOffJournal));
}

// QVCOPY did all its part: it ended with the success code and its journal went.
bool Finished(const Baseline& b, const ReplayResult& run) {
  return run.qvcopy_code == b.scenario.success_code && !LeftJournal(run);
}

// A run stopped where it could not tidy up (DOS ended QVCOPY at its prompt, or C:'s medium went),
// or one that left the earlier AUTOEXEC.QV or an old product file set aside because its erase
// was refused, or a removal's journal (a removal not finished: stopped, its keys ran out, or the
// journal's erase refused), is judged by the next run: the user puts the disk back and runs the
// same again, and that run must put everything right.
std::optional<ReplayResult> NextRun(const Baseline& b, const ReplaySetup& setup,
                                    const ReplayResult& run) {
  const bool stranded =
      run.c.count("AUTOEXEC.$QB") != 0 || OldFileLeftAside(run) || LeftJournal(run);
  if (!Stopped(run) && !stranded) return std::nullopt;
  ReplaySetup next = setup;
  next.c = run.c;
  next.faults.clear();
  if (run.c.count(std::string(kProductDir))) next.keys = b.scenario.again_keys;
  return Replay(next);
}

// A next run that took up a stopped AUTOEXEC step completes it first, then puts the start-up
// lines in once more, as installing twice does: judged as the one run it completes.
ReplayResult AsOneRun(const Baseline& b, ReplayResult next) {
  const auto old_bat = b.scenario.before.find("AUTOEXEC.BAT");
  const auto new_bat = b.clean.c.find("AUTOEXEC.BAT");
  if (old_bat == b.scenario.before.end() || new_bat == b.clean.c.end()) return next;
  if (!new_bat->second.ends_with(old_bat->second)) return next;
  const std::string lines =
      new_bat->second.substr(0, new_bat->second.size() - old_bat->second.size());
  auto bat = next.c.find("AUTOEXEC.BAT"), qv = next.c.find("AUTOEXEC.QV");
  if (bat == next.c.end() || qv == next.c.end()) return next;
  if (bat->second != lines + new_bat->second || qv->second != new_bat->second) return next;
  bat->second = new_bat->second;
  if (b.clean.c.count("AUTOEXEC.QV")) qv->second = b.clean.c.at("AUTOEXEC.QV");
  return next;
}

// The writability probe's scratch file that a run left at the root, refusing the drive for it
// (a drive that will not delete it, or gone before it could), stays through the next run: no
// later run can tell it from a file of the user's. The next run is judged without it.
ReplayResult WithoutStrandedProbe(const ReplayResult& stopped, ReplayResult next) {
  if (stopped.shown.find("is a READ-ONLY drive or is") == std::string::npos) return next;
  for (const auto& [path, bytes] : stopped.c) {
    if (path.starts_with("LIKE-WOW.") && path.find('\\') == std::string::npos) next.c.erase(path);
  }
  return next;
}

void Check(const Baseline& b, const FaultKind& kind, const ReplaySetup& setup,
           const ReplayResult& run, Figures& figures) {
  const bool run_again = MustEndAsCleanRun(b, run);
  const bool kept = KeepsEveryInvariant(b, run);
  if (kept && !run_again) return;
  const std::optional<ReplayResult> next = JudgingRun(b, setup, run);
  std::string again_what;
  if (run_again) {
    ++figures.stopped_and_run_again;
    again_what = EndsAsCleanRun(b, *next);
    if (again_what.empty()) ++figures.run_again_ended_clean;
  }
  const bool next_kept = next && KeepsEveryInvariant(b, *next);
  if ((kept || next_kept) && again_what.empty()) {
    if (!kept) ++figures.put_right_by_next_run;
    return;
  }
  const auto fail = [&](std::string_view invariant, std::string what) {
    ++figures.failures[std::string(invariant)];
    figures.list.push_back({b.scenario.name, std::string(kind.name), setup.faults.front(),
                            setup.prompt_answer, std::string(invariant), std::move(what)});
  };
  if (!again_what.empty()) fail(kRunAgain, "after the next run: " + again_what);
  if (kept || next_kept) return;
  const ReplayResult& judged = next ? *next : run;
  for (const Invariant& invariant : Invariants()) {
    std::string what = invariant.check(b, judged);
    if (what.empty()) continue;
    fail(invariant.name, next ? "after the next run: " + what : what);
  }
}

}  // namespace

std::optional<ReplayResult> JudgingRun(const Baseline& b, const ReplaySetup& setup,
                                       const ReplayResult& run) {
  std::optional<ReplayResult> next = NextRun(b, setup, run);
  if (next) next = WithoutStrandedProbe(run, AsOneRun(b, std::move(*next)));
  return next;
}

bool MustEndAsCleanRun(const Baseline& b, const ReplayResult& run) {
  return b.scenario.run_again_ends_clean && Stopped(run) && !Finished(b, run);
}

std::string EndsAsCleanRun(const Baseline& b, const ReplayResult& again) {
  const ReplayResult& clean = b.clean;
  if (again.qvcopy_code != clean.qvcopy_code)
    return "QVCOPY ended " + std::to_string(again.qvcopy_code) + ", not " +
           std::to_string(clean.qvcopy_code);
  if (again.bmoat_tails != clean.bmoat_tails) return "BMOAT.EXE not started as the clean run did";
  for (const Tree* tree : {&clean.c, &again.c}) {
    for (const auto& [path, bytes] : *tree) {
      const auto there = again.c.find(path), clean_there = clean.c.find(path);
      if (clean_there == clean.c.end()) return path + " left behind";
      if (there == again.c.end()) return path + " gone";
      if (there->second != clean_there->second) return path + " is not what the clean run left";
    }
  }
  return {};
}

std::span<const FaultKind> FaultKinds() {
  return kFaultKinds;
}

std::vector<Baseline> Record(const std::filesystem::path& media, bool c_on_image) {
  std::vector<Baseline> baselines;
  const Tree disk = ReadTree(media / "quorvane");
  for (Scenario& scenario : Scenarios(media)) {
    ReplaySetup setup;
    setup.media = media;
    setup.c = scenario.before;
    setup.keys = scenario.keys;
    setup.c_on_image = c_on_image;
    ReplayResult clean = Replay(setup);
    if (c_on_image) scenario.name += " on an image";
    baselines.push_back({std::move(scenario), std::move(clean), disk, c_on_image});
  }
  return baselines;
}

Figures Sweep(const std::filesystem::path& media, const std::vector<Baseline>& baselines,
              int stride) {
  Figures figures;
  for (const Baseline& b : baselines) {
    for (size_t k = 0; k < std::size(kFaultKinds); ++k) {
      const FaultKind& kind = kFaultKinds[k];
      const uint32_t calls = CallsOf(b.clean, kind);
      figures.calls[b.scenario.name][std::string(kind.name)] = calls;
      for (uint32_t n : Numbers(calls, stride, k)) {
        ReplaySetup setup;
        setup.media = media;
        setup.c = b.scenario.before;
        setup.keys = b.scenario.keys;
        setup.faults = {RuleFor(kind, n)};
        setup.c_on_image = b.c_on_image;
        for (char answer : {'A', 'F'}) {
          setup.prompt_answer = answer;
          const ReplayResult run = Replay(setup);
          ++figures.runs[b.scenario.name][std::string(kind.name)];
          ++figures.total_runs;
          Check(b, kind, setup, run, figures);
          if (run.prompts == 0) break;  // no prompt: the answer made no difference
        }
      }
    }
  }
  return figures;
}

std::string FiguresText(const Figures& figures) {
  std::ostringstream out;
  out << "runs by scenario and fault kind (calls of that kind in the clean run):\n";
  for (const auto& [scenario, kinds] : figures.calls) {
    for (const auto& [kind, calls] : kinds) {
      auto runs = figures.runs.find(scenario);
      const int n =
          runs == figures.runs.end() || !runs->second.count(kind) ? 0 : runs->second.at(kind);
      out << "  " << scenario << ", " << kind << ": " << n << " (" << calls << ")\n";
    }
  }
  out << "runs: " << figures.total_runs << "\n";
  out << "stopped runs put right by the next run: " << figures.put_right_by_next_run << "\n";
  if (figures.stopped_and_run_again > 0) {
    out << "stopped, then run again: " << figures.stopped_and_run_again
        << ", ended as the clean run " << figures.run_again_ended_clean << "\n";
  }
  out << "failures by kind:\n";
  for (const Invariant& invariant : Invariants()) {
    auto it = figures.failures.find(std::string(invariant.name));
    out << "  " << invariant.name << ": " << (it == figures.failures.end() ? 0 : it->second)
        << "\n";
  }
  auto again = figures.failures.find(std::string(kRunAgain));
  out << "  " << kRunAgain << ": " << (again == figures.failures.end() ? 0 : again->second) << "\n";
  return out.str();
}

}  // namespace sweep
