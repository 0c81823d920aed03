#include "sweep/sweep.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <iostream>

#include "harness/fat_tools.h"
#include "harness/test_pc.h"
#include "sweep/image_disk.h"
#include "world/media.h"

namespace sweep {
namespace {

// Failures the sweep still finds, by scenario, fault kind and invariant, each with a rule that
// shows one (an entry is {"update", "medium removed", "autoexec"}). They go as they are mended;
// a failure not listed fails the test. None is open today.
struct StillOpen {
  std::string_view scenario, kind, invariant;
};
constexpr std::array<StillOpen, 0> kStillOpen{};

bool IsStillOpen(const Failure& f) {
  return std::any_of(std::begin(kStillOpen), std::end(kStillOpen), [&](const StillOpen& o) {
    return o.scenario == f.scenario && o.kind == f.kind && o.invariant == f.invariant;
  });
}

class SweepTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    media_ = new harness::TempDir;
    ASSERT_EQ(world::WriteMedia(media_->path()), "");
    baselines_ = new std::vector<Baseline>(Record(media_->path()));
  }
  static void TearDownTestSuite() {
    delete baselines_;
    delete media_;
  }
  static harness::TempDir* media_;
  static std::vector<Baseline>* baselines_;
};
harness::TempDir* SweepTest::media_ = nullptr;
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
      // A program missing while its old self waits under the aside name; a data file whose
      // user's content is whole only in its saved copy.
      {"files",
       [](ReplayResult& r) {
         auto node = r.c.extract("QVMAIN\\QV.EXE");
         node.key() = "QVMAIN\\QV.$$O";
         r.c.insert(std::move(node));
       }},
      {"files", [](ReplayResult& r) { r.c.erase("QVMAIN\\QVPROF"); }},
      {"files", [](ReplayResult& r) { r.c["QVMAIN\\QVDIM.COM"].pop_back(); }},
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

// A removal stopped and run again is held to the whole of the clean removal: its return code,
// the Bootmoat hand-off and every file of C:.
TEST_F(SweepTest, ARunAfterAStoppedRemovalIsHeldToTheCleanRun) {
  const Baseline& removal = (*baselines_)[2];
  EXPECT_TRUE(removal.scenario.run_again_ends_clean);
  EXPECT_EQ(EndsAsCleanRun(removal, removal.clean), "");
  void (*const damages[])(ReplayResult&) = {
      [](ReplayResult& r) { r.qvcopy_code = 2; },
      [](ReplayResult& r) { r.bmoat_tails.clear(); },
      [](ReplayResult& r) { r.c["AUTOEXEC.QV"] = "PATH C:\\DOS\r\n"; },
      [](ReplayResult& r) { r.c.erase("QVMAIN\\MYNOTES.TXT"); },
      [](ReplayResult& r) { r.c["QVMAIN\\QVLOG"] = ""; },
  };
  for (const auto damage : damages) {
    ReplayResult run = removal.clean;
    damage(run);
    EXPECT_NE(EndsAsCleanRun(removal, run), "");
  }
}

// The writability probe's scratch file stays on a drive that will not delete it; that is a
// stranded name only when the run refused the drive for it and said so.
TEST_F(SweepTest, AProbeFileIsExcusedOnlyWhereTheDriveWasRefusedForIt) {
  const Baseline& removal = (*baselines_)[2];
  const Invariant& leftovers =
      *std::find_if(Invariants().begin(), Invariants().end(),
                    [](const Invariant& i) { return i.name == "leftovers"; });
  ReplayResult run = removal.clean;
  run.c["LIKE-WOW.MAN"] = "";
  EXPECT_NE(leftovers.check(removal, run), "");
  run.shown += "The specified drive is a READ-ONLY drive or is";
  EXPECT_EQ(leftovers.check(removal, run), "");
  run.c["QVMAIN\\LIKE-WOW.MAN"] = "";
  EXPECT_NE(leftovers.check(removal, run), "");
}

// C: on a FAT image: the tree goes in and comes out through DOS, and fsck.fat -n finds the
// image clean, or says what it found once the file system is damaged.
TEST(ImageDisk, ATreeGoesInAndComesOutAndTheCheckerSeesDamage) {
  harness::TempDir dir;
  const std::filesystem::path image = dir.path() / "C.IMG";
  const Tree tree = {{"AUTOEXEC.BAT", "PATH C:\\DOS\r\n"},
                     {"DOS", std::string(kDirectory)},
                     {"DOS\\EDIT.COM", std::string(5000, 'e')},
                     {"EMPTY", ""}};
  ASSERT_EQ(MakeImage(image, tree), "");
  EXPECT_EQ(ReadImage(image), tree);
  if (harness::FindTool("fsck.fat").empty()) GTEST_SKIP() << "fsck.fat is not installed";
  EXPECT_EQ(FsckComplaint(image), "");
  // The first FAT's entry for cluster 2 (the directory DOS): free, though DOS uses it.
  std::string bytes = harness::ReadHostFile(image);
  // The FAT follows the reserved sectors, whose number the boot sector holds at 0Eh.
  const size_t fat = 512 * (static_cast<uint8_t>(bytes[14]) | static_cast<uint8_t>(bytes[15]) << 8);
  bytes[fat + 4] = bytes[fat + 5] = 0;
  harness::WriteHostFile(image, bytes);
  EXPECT_NE(FsckComplaint(image), "");
}

TEST_F(SweepTest, OnAnImageTheCleanRunsKeepEveryInvariantAndTheFileSystemWhole) {
  for (const Baseline& b : Record(media_->path(), true)) {
    EXPECT_EQ(b.clean.qvcopy_code, b.scenario.success_code) << b.scenario.name;
    for (const Invariant& invariant : Invariants())
      EXPECT_EQ(invariant.check(b, b.clean), "") << b.scenario.name << ": " << invariant.name;
  }
}

// A fixed sample of the sweep: every fourth call number of each kind, the first and the last;
// one scenario a test, so that they run side by side. make sweep runs every call number.
void SampledSweep(const std::filesystem::path& media, const Baseline& baseline) {
  const Figures figures = Sweep(media, {baseline}, 4);
  std::cout << FiguresText(figures);
  EXPECT_GT(figures.total_runs, 50);
  // Listed failures the sample no longer meets are named, so that the list can shrink.
  for (const StillOpen& o : kStillOpen) {
    if (o.scenario != baseline.scenario.name) continue;
    const bool met = std::any_of(figures.list.begin(), figures.list.end(), [&](const Failure& f) {
      return o.kind == f.kind && o.invariant == f.invariant;
    });
    if (!met)
      std::cout << "not met: " << o.scenario << ", " << o.kind << ", " << o.invariant << "\n";
  }
  for (const Failure& f : figures.list) {
    if (IsStillOpen(f)) continue;
    ADD_FAILURE() << f.scenario << " --fault " << f.fault << " (DOS's prompt answered " << f.answer
                  << "): " << f.invariant << ": " << f.what;
  }
}

TEST_F(SweepTest, ASampledSweepOfTheInstallationBreaksNoInvariantBeyondTheOpenOnes) {
  SampledSweep(media_->path(), (*baselines_)[0]);
}
TEST_F(SweepTest, ASampledSweepOfTheUpdateBreaksNoInvariantBeyondTheOpenOnes) {
  SampledSweep(media_->path(), (*baselines_)[1]);
}
TEST_F(SweepTest, ASampledSweepOfTheRemovalBreaksNoInvariantBeyondTheOpenOnes) {
  SampledSweep(media_->path(), (*baselines_)[2]);
}

}  // namespace
}  // namespace sweep
