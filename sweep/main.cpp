// qv-sweep [--list] [SCENARIO]: the whole fault sweep (make sweep), or the sweep of one scenario
// ("removal"). Prints its figures and, with --list, every failing run as the rule that
// reproduces it; exits 1 when any run failed.
// Each scenario runs with C: on a host folder, then on a FAT image.
// qv-sweep --run SCENARIO RULE [A|F] tells one run in full: its log, the invariants it broke
// and every screen it showed, then the same of the next run where that run judges it.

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

// One run of a scenario with one rule, told in full: for looking at a failure.
int RunOne(const std::filesystem::path& media, std::string_view scenario, const std::string& rule,
           char answer) {
  const bool image = scenario.ends_with(" on an image");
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

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  harness::TempDir media;
  if (std::string error = world::WriteMedia(media.path()); !error.empty()) {
    std::cerr << "qv-sweep: " << error << "\n";
    return 2;
  }
  if (args.size() >= 3 && args[0] == "--run") {
    return RunOne(media.path(), args[1], args[2], args.size() > 3 ? args[3][0] : 'A');
  }
  const bool list = !args.empty() && args[0] == "--list";
  const std::string only = args.size() > (list ? 1u : 0u) ? args.back() : "";
  if (harness::FindTool("fsck.fat").empty())
    std::cout << "fsck.fat is not installed (Debian package dosfstools): images go unchecked\n";
  bool failed = false;
  for (bool image : {false, true}) {
    std::cout << (image ? "\nC: on a FAT image\n" : "C: on a host folder\n");
    std::vector<sweep::Baseline> baselines = sweep::Record(media.path(), image);
    if (!only.empty()) {
      std::erase_if(baselines,
                    [&](const sweep::Baseline& b) { return !b.scenario.name.starts_with(only); });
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
