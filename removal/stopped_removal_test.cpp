// A removal stopped part-way (the machine switched off) is finished by the next removal.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "harness/product_pc.h"

namespace removal {
namespace {

namespace fs = std::filesystem;
using harness::ProductPc;

constexpr std::string_view kBatch =
    "ECHO OFF\r\nC:\r\nCD\\QVMAIN\r\nQV\r\nCD\\\r\nPATH C:\\DOS\r\n";
constexpr std::string_view kBackup = "PATH C:\\DOS\r\n";

// Thrown from the machine to switch it off in the middle of a run.
struct PowerOff {};

// C: with the product in C:\QVMAIN (and a file of the user's there), the start-up lines in
// AUTOEXEC.BAT, its backup and Bootmoat's driver.
struct InstalledPc {
  ProductPc pc;
  fs::path dir = pc.c / "QVMAIN";
  InstalledPc() {
    harness::WriteProductFiles(dir);
    harness::WriteHostFile(dir / "MYNOTES.TXT", "the user's");
    harness::WriteHostFile(pc.c / "AUTOEXEC.BAT", kBatch);
    harness::WriteHostFile(pc.c / "AUTOEXEC.QV", kBackup);
    harness::WriteHostFile(pc.c / "BMDRVR.SYS", "Bootmoat");
  }

  // Runs the whole removal and switches the machine off at the first interrupt at which
  // `stopped` holds. True when it did.
  bool RunStoppedWhen(const std::function<bool()>& stopped) {
    pc.Build();
    bool off = false;
    pc.machine().SetActivityHook([&] {
      if (!off && stopped()) {
        off = true;  // once: the kernel's clean-up after the throw makes calls of its own
        throw PowerOff{};
      }
    });
    try {
      pc.RunRemoval("Enter Enter Enter Enter Enter" + pc.InsertBootmoat() + "x");
    } catch (const PowerOff&) {
    }
    pc.machine().SetActivityHook(nullptr);
    return off;
  }

  // The machine switched on again and the removal run once more, to its end.
  int RunAgain(std::string_view keys) {
    pc.Build();
    return pc.RunRemoval(std::string(keys) + pc.InsertBootmoat() + "x");
  }

  // What a whole removal leaves.
  void ExpectRemoved() {
    EXPECT_EQ(harness::HostNames(dir), std::vector<std::string>{"MYNOTES.TXT"});
    EXPECT_EQ(harness::ReadHostFile(pc.c / "AUTOEXEC.BAT"), kBackup);
    EXPECT_EQ(harness::HostNames(pc.c), (std::vector<std::string>{"AUTOEXEC.BAT", "QVMAIN"}));
    EXPECT_EQ(pc.BmoatTails(), std::vector<std::string>{"/BMR=C"});
  }
};

bool Gone(const fs::path& file) {
  return !fs::exists(file);
}

// The drive screen, the directory found, the erase warning; then the restore question's Y when
// the stopped run had not settled it, and the Bootmoat screen.
constexpr std::string_view kWithQuestion =
    "Enter !dump found Enter Enter !dump question Enter Enter";
constexpr std::string_view kAfterQuestion = "Enter !dump found Enter Enter !dump bootmoat Enter";

TEST(StoppedRemoval, TheNextRemovalFinishesItFromWhereverItStopped) {
  struct Case {
    std::string_view stop;
    std::function<bool(InstalledPc&)> stopped;
    std::string_view keys;
  } cases[] = {
      {"right after QVMAIN.EXE is erased",
       [](InstalledPc& i) { return Gone(i.dir / "QVMAIN.EXE"); }, kWithQuestion},
      {"right after the last product file is erased",
       [](InstalledPc& i) { return Gone(i.dir / "QVPASS"); }, kWithQuestion},
      // The restore had erased AUTOEXEC.BAT and not yet renamed the backup into its place.
      {"between the restore's renames",
       [](InstalledPc& i) { return Gone(i.pc.c / "AUTOEXEC.BAT"); }, kAfterQuestion},
      {"once AUTOEXEC.BAT is back",
       [](InstalledPc& i) {
         return fs::exists(i.pc.c / "AUTOEXEC.BAT") &&
                harness::ReadHostFile(i.pc.c / "AUTOEXEC.BAT") == kBackup;
       },
       kAfterQuestion},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stop);
    InstalledPc i;
    ASSERT_TRUE(i.RunStoppedWhen([&] { return c.stopped(i); }));
    EXPECT_EQ(i.RunAgain(c.keys), 195);
    i.ExpectRemoved();
    const harness::Snapshot& found = i.pc.snapshots.at("found");
    EXPECT_EQ(harness::TrimRight(found.Text(5, 5, 70)),
              "  Quorvane appears to be installed on your hard disk in the");
    EXPECT_EQ(harness::TrimRight(found.Text(6, 5, 70)), "  C:\\QVMAIN directory.");
    if (c.keys == kWithQuestion) {
      EXPECT_EQ(harness::TrimRight(i.pc.snapshots.at("question").Text(9, 5, 70)),
                "  Do you want to replace AUTOEXEC.BAT with AUTOEXEC.QV? (Y/N) Y");
    } else {
      // Neither the question nor the box that says there is no backup: straight on to Bootmoat.
      EXPECT_EQ(harness::TrimRight(i.pc.snapshots.at("bootmoat").Text(5, 5, 70)),
                "  The removal program will uninstall the hard disk protection");
    }
  }
}

// A journal names a directory only while it holds no QVMAIN.EXE, and only when it was written
// whole.
TEST(StoppedRemoval, AJournalIsTakenOnlyForTheDirectoryItNamesWithoutItsMainFile) {
  {
    SCOPED_TRACE("the product installed again where a stopped removal had settled AUTOEXEC.BAT");
    InstalledPc i;
    harness::WriteHostFile(i.pc.c / "QVREMOVE.$R2", "C:\\QVMAIN\r\n");
    EXPECT_EQ(i.RunAgain(kWithQuestion), 195);
    i.ExpectRemoved();
  }
  {
    SCOPED_TRACE("a journal cut short");
    InstalledPc i;
    fs::remove(i.dir / "QVMAIN.EXE");
    harness::WriteHostFile(i.pc.c / "QVREMOVE.$R1", "C:\\QVMAIN");
    i.pc.Build();
    EXPECT_EQ(i.pc.RunRemoval("Enter !dump refused x Esc"), 2);
    EXPECT_EQ(
        harness::BoxLines(i.pc.snapshots.at("refused")),
        (std::vector<std::string>{"Quorvane not found in drive C:", "Please re-type your entry."}));
  }
}

}  // namespace
}  // namespace removal
