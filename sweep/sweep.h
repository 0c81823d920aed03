#pragma once

// The fault sweep: each scenario is recorded once without faults, which counts its DOS calls
// by kind; then it is replayed with one fault at the Nth call of a kind, for every N (or a
// fixed sample of them) and every kind of fault in kFaultKinds, and every run is checked
// against the invariants.

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pc/drives/fault.h"
#include "sweep/invariants.h"

namespace sweep {

// One kind of fault: a --fault rule with {} for the call number N, and the calls N counts
// (nullopt: every call on the drive).
struct FaultKind {
  std::string_view name;
  std::string_view rule;
  char drive;
  std::optional<pc::FaultCall> counted;
};

std::span<const FaultKind> FaultKinds();

// The scenarios with their clean runs; with `c_on_image` C: is a FAT image (the scenarios'
// names then end in " on an image").
std::vector<Baseline> Record(const std::filesystem::path& media, bool c_on_image = false);

// A run that broke an invariant.
struct Failure {
  std::string scenario;
  std::string kind;   // the fault kind's name
  std::string fault;  // the --fault rule
  char answer;        // the key that answered DOS's own prompts
  std::string invariant;
  std::string what;
};

struct Figures {
  // The calls each fault kind aims at in the clean run, by scenario and kind.
  std::map<std::string, std::map<std::string, uint32_t>> calls;
  // Runs by scenario and fault kind.
  std::map<std::string, std::map<std::string, int>> runs;
  // Failures by invariant.
  std::map<std::string, int> failures;
  std::vector<Failure> list;
  int total_runs = 0;
  // Runs stopped where nothing could be tidied up (DOS's Abort, the medium gone, an erase
  // refused) whose disk the next run put right: not failures.
  int put_right_by_next_run = 0;
  // Runs of a scenario that must end as its clean run when run again (the removal) that were
  // stopped, and how many of them the next run ended so.
  int stopped_and_run_again = 0;
  int run_again_ended_clean = 0;
};

// The failure of a stopped run whose next run did not end as the clean run.
inline constexpr std::string_view kRunAgain = "run again";

// The removal's journal on C: under its two names, as trees name them.
inline constexpr std::string_view kErasingJournal = "QVREMOVE.$R1";
inline constexpr std::string_view kHandOffJournal = "QVREMOVE.$R2";

// The run that judges `run` of setup (see Sweep): the same again without faults on the disk it
// left, as the user would; nullopt when `run` is judged by itself.
std::optional<ReplayResult> JudgingRun(const Baseline& baseline, const ReplaySetup& setup,
                                       const ReplayResult& run);

// Whether the judging run must also end as the clean run did: `run` was stopped before its
// QVCOPY finished, in a scenario with run_again_ends_clean.
bool MustEndAsCleanRun(const Baseline& baseline, const ReplayResult& run);

// What the run after the stopped one, `again`, left different from the scenario's clean run
// (its return code, the Bootmoat hand-off, any file or directory of C:); empty when nothing.
std::string EndsAsCleanRun(const Baseline& baseline, const ReplayResult& again);

// Every call number N from 1 to the count of its calls in the clean run, or with `stride` > 1
// a fixed sample: the first and last N and every stride-th in between (from an offset that
// moves with the kind). A run that met DOS's own prompt answered with Abort is run again
// answered with Fail. A run stopped by DOS's Abort or by the medium going, or one that left
// C:\AUTOEXEC.$QB, counts as a failure only when the next run, without faults, does not put its
// disk right (after an installation that made the product's directory, the next run is an
// update), and so is a removal that left its journal. A stopped run of a scenario with
// run_again_ends_clean whose QVCOPY did not finish (end with the success code, its journal
// gone) is run again in any case, and that run must also end as the clean run did (kRunAgain).
Figures Sweep(const std::filesystem::path& media, const std::vector<Baseline>& baselines,
              int stride = 1);

// The figures as a table for people.
std::string FiguresText(const Figures& figures);

}  // namespace sweep
