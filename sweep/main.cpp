// qv-sweep [--list] [SCENARIO]: the whole fault sweep (make sweep), or the sweep of one scenario
// ("removal"). Prints its figures and, with --list, every failing run as the rule that
// reproduces it; exits 1 when any run failed, 2 for a bad command line or a name that is no
// scenario. Each scenario runs with C: on a host folder, then on a FAT image.
//
// qv-sweep --run SCENARIO RULE [A|F] tells one run in full: its log, the invariants it broke
// and every screen it showed, then the same of the next run where that run judges it.

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "harness/fat_tools.h"
#include "harness/test_pc.h"
#include "sweep/sweep.h"
#include "world/media.h"

namespace {

// How a scenario with C: on a FAT image is named: after the scenario's own name.
constexpr std::string_view kOnImage = " on an image";

// One run of a scenario with one rule, told in full: for looking at a failure.
int RunOne(const std::filesystem::path& media, std::string_view scenario, const std::string& rule,
           char answer) {
  const bool image = scenario.ends_with(kOnImage);
  for (const sweep::Baseline& b : sweep::Record(media, image)) {
    if (b.scenario.name != scenario) continue;
    sweep::ReplaySetup setup;
    setup.media = media;
    setup.c = b.scenario.before;
    setup.keys = b.scenario.keys;
    setup.faults = {rule};
    setup.prompt_answer = answer;
    setup.c_on_image = image;
    const sweep::ReplayResult run = sweep::Replay(setup);
    std::cout << "ended " << run.ended << " " << run.error << ", QVCOPY " << run.qvcopy_code
              << ", prompts " << run.prompts << "\n";
    for (const std::string& line : run.log) std::cout << "log: " << line << "\n";
    for (const sweep::Invariant& invariant : sweep::Invariants())
      if (std::string what = invariant.check(b, run); !what.empty())
        std::cout << invariant.name << ": " << what << "\n";
    std::cout << run.shown;
    if (const std::optional<sweep::ReplayResult> next = sweep::JudgingRun(b, setup, run)) {
      std::cout << "the next run, without faults: ended " << next->ended << ", QVCOPY "
                << next->qvcopy_code << "\n";
      for (const sweep::Invariant& invariant : sweep::Invariants())
        if (std::string what = invariant.check(b, *next); !what.empty())
          std::cout << invariant.name << ": " << what << "\n";
      if (sweep::MustEndAsCleanRun(b, run)) {
        const std::string what = sweep::EndsAsCleanRun(b, *next);
        std::cout << sweep::kRunAgain << ": " << (what.empty() ? "ends as the clean run" : what)
                  << "\n";
      }
      std::cout << next->shown;
    }
    return 0;
  }
  std::cerr << "qv-sweep: no scenario " << scenario << "\n";
  return 2;
}

constexpr std::string_view kUsage =
    "usage: qv-sweep [--list] [SCENARIO]\n"
    "       qv-sweep --run SCENARIO RULE [A|F]\n";

// The names of the scenarios, for a message.
std::string ScenarioNames(const std::vector<sweep::Baseline>& baselines) {
  std::string names;
  for (const sweep::Baseline& b : baselines) names += (names.empty() ? "" : ", ") + b.scenario.name;
  return names;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  const bool run_one = !args.empty() && args[0] == "--run";
  const bool list = !args.empty() && args[0] == "--list";
  const size_t operands = args.size() - (run_one || list ? 1 : 0);
  const bool usage_ok =
      run_one ? (operands == 2 || (operands == 3 && (args[3] == "A" || args[3] == "F")))
              : operands <= 1 && (operands == 0 || !args.back().starts_with("-"));
  if (!usage_ok) {
    std::cerr << kUsage;
    return 2;
  }
  harness::TempDir media;
  if (std::string error = world::WriteMedia(media.path()); !error.empty()) {
    std::cerr << "qv-sweep: " << error << "\n";
    return 2;
  }
  if (run_one) return RunOne(media.path(), args[1], args[2], operands == 3 ? args[3][0] : 'A');
  const std::string only = operands == 1 ? args.back() : "";
  if (harness::FindTool("fsck.fat").empty())
    std::cout << "fsck.fat is not installed (Debian package dosfstools): images go unchecked\n";
  bool failed = false;
  for (bool image : {false, true}) {
    std::cout << (image ? "\nC: on a FAT image\n" : "C: on a host folder\n");
    std::vector<sweep::Baseline> baselines = sweep::Record(media.path(), image);
    if (!only.empty()) {
      // A sweep of nothing would pass: a name that starts no scenario's name (that of C: on an
      // image too) is refused.
      const bool known = std::ranges::any_of(baselines, [&](const sweep::Baseline& b) {
        return (b.scenario.name + std::string(kOnImage)).starts_with(only);
      });
      const std::string names = ScenarioNames(baselines);
      std::erase_if(baselines,
                    [&](const sweep::Baseline& b) { return !b.scenario.name.starts_with(only); });
      if (!known) {
        std::cerr << "qv-sweep: no scenario " << only << " (" << names << ")\n";
        return 2;
      }
    }
    const sweep::Figures figures = sweep::Sweep(media.path(), baselines);
    std::cout << sweep::FiguresText(figures);
    if (list) {
      for (const sweep::Failure& f : figures.list) {
        std::cout << f.scenario << " --fault " << f.fault << " (prompt " << f.answer
                  << "): " << f.invariant << ": " << f.what << "\n";
      }
    }
    failed |= !figures.list.empty();
  }
  return failed ? 1 : 0;
}
