#include "sweep/sweep.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>

#include "pc/test_pc.h"
#include "world/media.h"

namespace sweep {
namespace {

// Failures the sweep still finds, by scenario, fault kind and invariant, each with a rule that
// shows one. They go as they are mended; a failure not listed fails the test.
struct StillOpen {
  std::string_view scenario, kind, invariant;
};
constexpr StillOpen kStillOpen[] = {
    // A failed copy leaves its destination half-written (C:eject-at=20, A:read:11:device=11).
    {"install", "A: medium removed", "data"},
    {"install", "A: read device error", "data"},
    {"install", "medium removed", "data"},
    {"update", "A: medium removed", "data"},
    {"update", "A: read device error", "data"},
    {"update", "medium removed", "data"},
    {"update", "read device error", "data"},  // C:read:1:device=11: a half QVKEYS.$$$
    {"install", "open error", "data"},        // C:open:2:error=5
    // A failing search taken as "no file" (C:find:12:error=5, C:find:6:error=5,
    // C:find:30:error=5 in the removal).
    {"install", "find error", "autoexec"},
    {"install", "find error", "success"},
    {"update", "find error", "autoexec"},
    {"update", "find error", "data"},
    {"update", "find error", "success"},
    {"removal", "find error", "success"},
    // The fresh installation's settings not adapted, and 131 (C:read:1:device=11).
    {"install", "open error", "success"},
    {"install", "read device error", "success"},
    // AUTOEXEC.BAT or its backup left damaged (C:write:29:full, C:read:24:device=11,
    // C:eject-at=40 in the installation, C:write:2:full and C:eject-at=64 in the removal).
    {"install", "medium removed", "autoexec"},
    {"update", "disk full", "autoexec"},
    {"update", "medium removed", "autoexec"},
    {"update", "read device error", "autoexec"},
    {"removal", "disk full", "autoexec"},
    {"removal", "medium removed", "autoexec"},
    // The earlier AUTOEXEC.QV erased before the rename that was to replace it fails
    // (C:rename:9:error=5 in the update).
    {"update", "rename error", "autoexec"},
    // The removal's leftovers: C:\AUTOEXEC.$QV (C:read:1:device=11), C:\LIKE-WOW.MAN
    // (C:delete:1:error=5).
    {"removal", "delete error", "leftovers"},
    {"removal", "disk full", "leftovers"},
    {"removal", "medium removed", "leftovers"},
    {"removal", "read device error", "leftovers"},
    {"removal", "write device error", "leftovers"},
    // A stopped conversion leaves its FN temporaries (C:write:23:device=10 answered Abort), a
    // failed rename leaves the data only there (C:rename:1:error=5).
    {"update", "medium removed", "leftovers"},
    {"install", "medium removed", "leftovers"},  // C:eject-at=48: C:\AUTOEXEC.$QV
    {"update", "read device error", "leftovers"},
    {"update", "write device error", "leftovers"},
    {"update", "rename error", "data"},
    {"update", "rename error", "leftovers"},
};

bool IsStillOpen(const Failure& f) {
  return std::any_of(std::begin(kStillOpen), std::end(kStillOpen), [&](const StillOpen& o) {
    return o.scenario == f.scenario && o.kind == f.kind && o.invariant == f.invariant;
  });
}

class SweepTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    media_ = new pc::testing::TempDir;
    ASSERT_EQ(world::WriteMedia(media_->path()), "");
    baselines_ = new std::vector<Baseline>(Record(media_->path()));
  }
  static void TearDownTestSuite() {
    delete baselines_;
    delete media_;
  }
  static pc::testing::TempDir* media_;
  static std::vector<Baseline>* baselines_;
};
pc::testing::TempDir* SweepTest::media_ = nullptr;
std::vector<Baseline>* SweepTest::baselines_ = nullptr;

TEST_F(SweepTest, TheCleanRunsDoTheirWholeJobAndKeepEveryInvariant) {
  ASSERT_EQ(baselines_->size(), 3u);
  for (const Baseline& b : *baselines_) {
    EXPECT_EQ(b.clean.ended, "exit") << b.scenario.name;
    EXPECT_EQ(b.clean.qvcopy_code, b.scenario.success_code) << b.scenario.name;
    EXPECT_GT(b.clean.c_calls.all, 40u) << b.scenario.name;
    for (const Invariant& invariant : Invariants())
      EXPECT_EQ(invariant.check(b, b.clean), "") << b.scenario.name << ": " << invariant.name;
  }
  // The update converted the earlier data and the removal erased the product's files.
  EXPECT_NE((*baselines_)[1].clean.c.at("QVMAIN\\QVLOG"),
            (*baselines_)[1].scenario.before.at("QVMAIN\\QVLOG"));
  EXPECT_EQ((*baselines_)[2].clean.c.count("QVMAIN\\QVLOG"), 0u);
}

TEST_F(SweepTest, TheInvariantsCatchWhatTheyAreFor) {
  const Baseline& update = (*baselines_)[1];
  struct Case {
    std::string_view invariant;
    void (*damage)(ReplayResult&);
  } cases[] = {
      {"ended", [](ReplayResult& r) { r.ended = "hung"; }},
      {"autoexec", [](ReplayResult& r) { r.c["AUTOEXEC.BAT"].pop_back(); }},
      {"data", [](ReplayResult& r) { r.c.erase("QVMAIN\\QVUSERS.DBF"); }},
      {"data", [](ReplayResult& r) { r.c["QVMAIN\\QVLOG.$$$"] = ""; }},
      {"success", [](ReplayResult& r) { r.c["QVMAIN\\QVLOG"] = r.c["QVMAIN\\QVLOG.$$$"] = "x"; }},
      {"leftovers", [](ReplayResult& r) { r.c["QVMAIN\\FN000000"] = ""; }},
      {"outside", [](ReplayResult& r) { r.c["QVMAIN\\MYNOTES.TXT"] = ""; }},
  };
  for (const Case& c : cases) {
    ReplayResult run = update.clean;
    c.damage(run);
    for (const Invariant& invariant : Invariants()) {
      if (invariant.name == c.invariant) {
        EXPECT_NE(invariant.check(update, run), "") << c.invariant;
      }
    }
  }
}

// A fixed sample of the sweep: every fourth call number of each kind, the first and the last.
// make sweep runs every call number.
TEST_F(SweepTest, ASampledSweepBreaksNoInvariantBeyondTheOpenOnes) {
  const Figures figures = Sweep(media_->path(), *baselines_, 4);
  std::cout << FiguresText(figures);
  EXPECT_GT(figures.total_runs, 150);
  for (const Failure& f : figures.list) {
    if (IsStillOpen(f)) continue;
    ADD_FAILURE() << f.scenario << " --fault " << f.fault << " (DOS's prompt answered " << f.answer
                  << "): " << f.invariant << ": " << f.what;
  }
}

}  // namespace
}  // namespace sweep
