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
};

// Every call number N from 1 to the count of its calls in the clean run, or with `stride` > 1
// a fixed sample: the first and last N and every stride-th in between (from an offset that
// moves with the kind). A run that met DOS's own prompt answered with Abort is run again
// answered with Fail. A run stopped by DOS's Abort or by the medium going, or one that left
// C:\AUTOEXEC.$QB, counts as a failure only when the next run, without faults, does not put its
// disk right (after an installation that made the product's directory, the next run is an
// update).
Figures Sweep(const std::filesystem::path& media, const std::vector<Baseline>& baselines,
              int stride = 1);

// The figures as a table for people.
std::string FiguresText(const Figures& figures);

}  // namespace sweep
