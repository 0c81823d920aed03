#include "install/copy_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "harness/product_pc.h"

namespace install {
namespace {

using harness::DialogueShows;
using harness::HostNames;
using harness::ProductPc;
using harness::Snapshot;
using harness::TextAt;
using harness::Typed;

constexpr int kText = 0x1F, kBar = 0x70;

// From the menu to the source-drive screen, installing into a new C:\QVMAIN.
constexpr std::string_view kToSourceScreen = "I Enter Enter ";
// After the copy of a fresh installation: the colour question, AUTOEXEC.BAT, then Esc on the
// Bootmoat screen.
constexpr std::string_view kDeclineTheRest = "Enter Enter Esc";

TEST(SourceDrive, ScreenOffersTheStartDriveOnColourAndMonochromeAdapters) {
  for (const auto& [adapter, text_attr] : std::initializer_list<std::pair<pc::Adapter, int>>{
           {pc::Adapter::kVga, 0x1F}, {pc::Adapter::kMda, 0x0F}}) {
    SCOPED_TRACE(static_cast<int>(adapter));
    ProductPc pc(adapter);
    pc.Run(std::string(kToSourceScreen) + "!dump source Esc");
    const Snapshot& s = pc.snapshots.at("source");
    EXPECT_TRUE(
        DialogueShows(s, text_attr,
                      {
                          {6, "  Please specify which floppy drive contains the Quorvane disk."},
                          {8, "     To accept the floppy drive displayed:"},
                          {9, "        - press the ENTER key"},
                          {11, "     To specify a different floppy drive:"},
                          {12, "        - type the new drive letter (example: A:)"},
                          {13, "        - press the ENTER key"},
                          {17, "     To cancel this installation process and return to DOS:"},
                          {18, "        - press the ESCAPE key"},
                      },
                      {5, 15}));
    EXPECT_TRUE(TextAt(s, 5, 5, "  Quorvane will be installed in ", text_attr));
    EXPECT_TRUE(TextAt(s, 5, 37, "C:\\QVMAIN", kBar));
    EXPECT_TRUE(TextAt(s, 5, 46, std::string(29, ' '), text_attr));
    EXPECT_TRUE(TextAt(s, 15, 5, std::string(34, ' '), text_attr));
    EXPECT_TRUE(TextAt(s, 15, 39, " A: ", kBar));
    EXPECT_TRUE(TextAt(s, 15, 43, std::string(32, ' '), text_attr));
    EXPECT_EQ(s.cursor_row, 15);
    EXPECT_EQ(s.cursor_col, 40);
    EXPECT_TRUE(s.cursor_visible);
    // Esc: "ESC EXIT" without a beep.
    EXPECT_EQ(pc.ExitCode(), 2);
    EXPECT_EQ(pc.final_screen.Lines(), (std::vector<std::string>{"ESC EXIT"}));
    EXPECT_EQ(pc.Beeps(), 0);
  }
}

TEST(SourceDrive, TheTargetDriveIsRefusedAndNonLettersSilently) {
  ProductPc pc;
  pc.Run(std::string(kToSourceScreen) +
         "c Enter !dump same Enter 1 Enter !dump digit Space Enter !dump blank b Enter !dump "
         "prompt Esc");
  const Snapshot& same = pc.snapshots.at("same");
  EXPECT_NE(same.Row(11).find("The source and target drives cannot be the same."),
            std::string::npos);
  EXPECT_NE(same.Row(12).find("Please re-type your entry."), std::string::npos);
  EXPECT_EQ(same.beeps, 1);
  for (const auto& [name, shown] :
       std::initializer_list<std::pair<const char*, const char*>>{{"digit", "1"}, {"blank", " "}}) {
    const Snapshot& s = pc.snapshots.at(name);
    EXPECT_TRUE(TextAt(s, 15, 39, std::string(" ") + shown + ": ", kBar)) << name;
    EXPECT_TRUE(TextAt(s, 10, 15, std::string(51, ' '), kText)) << name;  // no box
    EXPECT_EQ(s.beeps, 1) << name;
  }
  // B is taken: the prompt names it. Esc there sounds the beep and ends.
  EXPECT_TRUE(TextAt(pc.snapshots.at("prompt"), 7, 5,
                     "  Insert the Quorvane disk in Drive B: and Press a key...", kText));
  EXPECT_EQ(pc.ExitCode(), 2);
  EXPECT_EQ(pc.final_screen.Lines(), (std::vector<std::string>{"ESC EXIT"}));
  EXPECT_EQ(pc.Beeps(), 2);
}

TEST(InsertDisk, NoDiskAndTheWrongDiskAreAskedForAgain) {
  ProductPc pc;
  pc.Run(std::string(kToSourceScreen) +
         "Enter !dump prompt !eject A: x !dump empty !insert A: bootmoat Enter !dump wrong "
         "!insert A: quorvane Enter " +
         std::string(kDeclineTheRest));
  const std::initializer_list<harness::WindowLine> prompt_lines = {
      {5, "  Loading files from A: to C:\\QVMAIN"},
      {7, "  Insert the Quorvane disk in Drive A: and Press a key..."},
      {22, "  To abort this installation process, press the ESCAPE key."},
  };
  for (const auto& [name, beeps] : std::initializer_list<std::pair<const char*, int>>{
           {"prompt", 0}, {"empty", 1}, {"wrong", 2}}) {
    const Snapshot& s = pc.snapshots.at(name);
    EXPECT_TRUE(DialogueShows(s, kText, prompt_lines)) << name;
    EXPECT_FALSE(s.cursor_visible) << name;
    EXPECT_EQ(s.beeps, beeps) << name;
  }
  EXPECT_EQ(pc.ExitCode(), 2);
  EXPECT_EQ(HostNames(pc.Host('C', "QVMAIN")),
            (std::vector<std::string>{"QV.EXE", "QVDIM.COM", "QVKEYS.DBF", "QVLOG", "QVMAIN.EXE",
                                      "QVNOTES.EXE", "QVPROF", "QVSAVE.SCR", "QVUSERS.DBF"}));
  for (std::string_view name : {"QV.EXE", "QVMAIN.EXE", "QVDIM.COM", "QVSAVE.SCR", "QVKEYS.DBF",
                                "QVUSERS.DBF", "QVLOG", "QVNOTES.EXE"})
    EXPECT_EQ(pc.Read('C', "QVMAIN\\" + std::string(name)), pc.Read('A', std::string(name)))
        << name;
}

TEST(InsertDisk, EscEndsWithABeep) {
  ProductPc pc;
  pc.Run(std::string(kToSourceScreen) + "Enter Esc");
  EXPECT_EQ(pc.ExitCode(), 2);
  EXPECT_EQ(pc.final_screen.Lines(), (std::vector<std::string>{"ESC EXIT"}));
  EXPECT_EQ(pc.Beeps(), 1);
  EXPECT_TRUE(std::filesystem::is_empty(pc.Host('C', "QVMAIN")));
}

TEST(Copy, UpdateKeepsTheDataFilesAndDropsTheOldReadMeFiles) {
  ProductPc pc;
  pc.PutEarlierInstallation('C', "QVMAIN");
  pc.Write('C', "QVMAIN\\QVNOTES.COM", "old read-me program");
  pc.Write('C', "QVMAIN\\QVNOTES.DOC", "old read-me");
  pc.Write('C', "QVMAIN\\OTHER.TXT", "not the product's");
  // Update; the next screen is the AUTOEXEC.BAT explanation, with no colour question.
  pc.Run("I Enter Enter Enter Enter Enter !dump next N x Esc");
  const Snapshot& next = pc.snapshots.at("next");
  EXPECT_TRUE(
      TextAt(next, 5, 5, "  The Quorvane program files have been successfully installed.", kText));
  EXPECT_EQ(HostNames(pc.Host('C', "QVMAIN")),
            (std::vector<std::string>{"OTHER.TXT", "QV.EXE", "QVDIM.COM", "QVKEYS.DBF", "QVLOG",
                                      "QVMAIN.EXE", "QVNOTES.EXE", "QVPROF", "QVSAVE.SCR",
                                      "QVUSERS.DBF"}));
  // The earlier users, two of them, widened to nine fields of 12 bytes by the conversion; the
  // disk's user file holds one.
  EXPECT_EQ(pc.Read('C', "QVMAIN\\QVUSERS.DBF").size(), 2u + 2u * 108u);
  EXPECT_EQ(pc.Read('C', "QVMAIN\\QVNOTES.EXE"), pc.Read('A', "QVNOTES.EXE"));
}

TEST(Copy, AnOldReadMeFileTheDriveWillNotDeleteIsLeftWithoutDossPrompt) {
  ProductPc pc;
  pc.PutEarlierInstallation('C', "QVMAIN");
  pc.Write('C', "QVMAIN\\QVNOTES.COM", "old read-me program");
  pc.Fault("C:delete:QVNOTES.COM:device=2");
  pc.Run("I Enter Enter Enter Enter Enter !dump next N x Esc");
  ASSERT_TRUE(pc.snapshots.count("next"));
  EXPECT_TRUE(TextAt(pc.snapshots.at("next"), 5, 5,
                     "  The Quorvane program files have been successfully installed.", kText));
  EXPECT_EQ(pc.Read('C', "QVMAIN\\QVNOTES.COM"), "old read-me program");
  EXPECT_EQ(pc.Read('C', "QVMAIN\\QVNOTES.EXE"), pc.Read('A', "QVNOTES.EXE"));
}

// The floppy fails part-way through one of the nine copies, whichever read it is: each file in
// the target directory is then whole or not there, never cut short under its name.
TEST(Copy, AFloppyThatFailsPartWayLeavesNoFileCutShort) {
  const std::string keys =
      std::string(kToSourceScreen) + "Enter Space Enter " + std::string(kDeclineTheRest);
  ProductPc clean;
  clean.Run(keys);
  const std::string adapted = clean.Read('C', "QVMAIN\\QVPROF");
  for (int n = 1; n <= 30; ++n) {
    SCOPED_TRACE(n);
    ProductPc pc;
    pc.Fault("A:read:" + std::to_string(n) + ":device=11");
    pc.Run(keys);
    if (!pc.Exists('C', "QVMAIN")) continue;
    for (const std::string& name : HostNames(pc.Host('C', "QVMAIN"))) {
      const std::string bytes = pc.Read('C', "QVMAIN\\" + name);
      if (name == "QVPROF" && bytes == adapted) continue;
      EXPECT_EQ(bytes, pc.Read('A', name)) << name;
    }
  }
}

TEST(Copy, AFailedCopyStopsWithTheErrorTextAndKeepsTheSavedData) {
  struct Case {
    std::string name;
    std::string reason;
  } cases[] = {
      {"full", "Disk is full"},
      {"write-protected", "Write protect violation"},
      {"missing", "File not found"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ProductPc pc;
    pc.PutEarlierInstallation('C', "QVMAIN");
    if (c.name == "full") {
      // The screen blanker's picture, larger than the room left on a 1.1 MB disk.
      pc::DriveConfig& disk = pc.builder.ConfigOf('C');
      disk.size_bytes = 1'100'000;
      pc.Write('A', "QVSAVE.SCR", std::string(1'100'000, 'p'));
    } else if (c.name == "write-protected") {
      pc.builder.ConfigOf('C').write_protected = true;
    } else {
      std::filesystem::remove(pc.Host('A', "QVNOTES.EXE"));
    }
    const std::string earlier_users = pc.Read('C', "QVMAIN\\QVUSERS.DBF");
    pc.Run("I Enter Enter Enter Enter Enter !dump problem Enter");
    const Snapshot& s = pc.snapshots.at("problem");
    EXPECT_NE(s.Row(11).find(c.reason), std::string::npos) << s.Row(11);
    EXPECT_NE(s.Row(12).find("Unable to continue.  Please correct the problem"), std::string::npos);
    EXPECT_NE(s.Row(13).find("and re-run INSTALL."), std::string::npos);
    EXPECT_EQ(s.beeps, 1);
    EXPECT_EQ(pc.ExitCode(), 2);
    EXPECT_TRUE(pc.final_screen.Lines().empty());
    EXPECT_EQ(pc.final_screen.cursor_row, 24);
    EXPECT_EQ(pc.final_screen.cursor_col, 1);
    EXPECT_TRUE(pc.final_screen.cursor_visible);
    EXPECT_TRUE(pc.BmoatTails().empty());
    if (c.name == "write-protected") continue;
    // The data was saved before the copy failed and stays under its saved names.
    EXPECT_EQ(pc.Read('C', "QVMAIN\\QVUSERS.$$$"), earlier_users);
    EXPECT_TRUE(pc.Exists('C', "QVMAIN\\QVKEYS.$$$"));
    EXPECT_TRUE(pc.Exists('C', "QVMAIN\\QVPROF.$$$"));
    EXPECT_TRUE(pc.Exists('C', "QVMAIN\\QVLOG.$$$"));
  }
}

// Updates of the earlier installation in C:\QVMAIN that stop in the copy, and the runs after.
constexpr std::string_view kUpdate = "I Enter Enter Enter Enter Space ";
constexpr std::string_view kOverwrite = "I Enter Enter O Enter Space ";
// After the copy: AUTOEXEC.BAT is left alone, and Esc on the Bootmoat screen.
constexpr std::string_view kUpdateToTheEnd = "N x Esc";
// The message box of a stopped copy waits for a key.
constexpr std::string_view kStopped = "!dump problem Enter";

constexpr std::array<std::string_view, 4> kDataFileNames = {"QVKEYS.DBF", "QVUSERS.DBF", "QVPROF",
                                                            "QVLOG"};
constexpr std::array<std::string_view, 4> kSavedNames = {"QVKEYS.$$$", "QVUSERS.$$$", "QVPROF.$$$",
                                                         "QVLOG.$$$"};

std::map<std::string, std::string> DataFiles(ProductPc& pc) {
  std::map<std::string, std::string> files;
  for (std::string_view name : kDataFileNames)
    files[std::string(name)] = pc.Read('C', "QVMAIN\\" + std::string(name));
  return files;
}

// The data files as an update that nothing stopped leaves them: the user's, converted.
std::map<std::string, std::string> UpdatedDataFiles() {
  ProductPc pc;
  pc.PutEarlierInstallation('C', "QVMAIN");
  pc.Run(std::string(kUpdate) + std::string(kUpdateToTheEnd));
  return DataFiles(pc);
}

std::vector<std::string> SavedCopiesLeft(ProductPc& pc) {
  std::vector<std::string> left;
  for (const std::string& name : HostNames(pc.Host('C', "QVMAIN")))
    if (name.find(".$$") != std::string::npos) left.push_back(name);
  return left;
}

// The update run again, without faults, on what a stopped one left: it ends with the data files
// as an update that nothing stopped leaves them, and no saved copy.
void ExpectTheNextUpdatePutsItRight(ProductPc& pc) {
  pc.ClearFaults();
  pc.Run(std::string(kUpdate) + std::string(kUpdateToTheEnd));
  EXPECT_EQ(DataFiles(pc), UpdatedDataFiles());
  EXPECT_EQ(SavedCopiesLeft(pc), std::vector<std::string>{});
}

// A Quorvane disk without its read-me program stops every update at the last file of the copy,
// after the data files were saved and the disk's data files copied over them.
struct StoppedUpdate : ::testing::Test {
  void SetUp() override {
    pc.PutEarlierInstallation('C', "QVMAIN");
    read_me = pc.Read('A', "QVNOTES.EXE");
    std::filesystem::remove(pc.Host('A', "QVNOTES.EXE"));
  }
  void RunStopped(std::string_view keys = kUpdate) {
    pc.Run(std::string(keys) + std::string(kStopped));
    EXPECT_NE(pc.snapshots.at("problem").Row(11).find("File not found"), std::string::npos);
    EXPECT_EQ(pc.ExitCode(), 2);
  }
  void PutTheReadMeBack() { pc.Write('A', "QVNOTES.EXE", read_me); }
  std::string Earlier(std::string_view name) {
    return harness::ReadHostFile(pc.Medium("earlier") / std::string(name));
  }

  ProductPc pc;
  std::string read_me;
};

TEST_F(StoppedUpdate, TheSavedCopiesAreTheUsersDataThroughAnyNumberOfStoppedRuns) {
  for (int run = 1; run <= 3; ++run) {
    SCOPED_TRACE(run);
    RunStopped();
    for (size_t i = 0; i < kDataFileNames.size(); ++i) {
      EXPECT_EQ(pc.Read('C', "QVMAIN\\" + std::string(kSavedNames[i])), Earlier(kDataFileNames[i]))
          << kSavedNames[i];
      EXPECT_EQ(pc.Read('C', "QVMAIN\\" + std::string(kDataFileNames[i])),
                pc.Read('A', std::string(kDataFileNames[i])))
          << kDataFileNames[i];
    }
  }
  PutTheReadMeBack();
  pc.Run(std::string(kUpdate) + std::string(kUpdateToTheEnd));
  EXPECT_EQ(DataFiles(pc), UpdatedDataFiles());
  EXPECT_NE(pc.Read('C', "QVMAIN\\QVLOG"), pc.Read('A', "QVLOG"));
  EXPECT_EQ(SavedCopiesLeft(pc), std::vector<std::string>{});
}

TEST_F(StoppedUpdate, TheOverwriteChoiceStillPutsTheSavedCopiesBack) {
  RunStopped();
  PutTheReadMeBack();
  pc.Run(std::string(kOverwrite) + std::string(kUpdateToTheEnd));
  EXPECT_EQ(DataFiles(pc), UpdatedDataFiles());
  EXPECT_EQ(SavedCopiesLeft(pc), std::vector<std::string>{});
}

TEST_F(StoppedUpdate, AStopWhilePuttingBackKeepsWhatIsNotBackYet) {
  struct Case {
    std::string name;
    std::string fault;
    std::vector<std::string> left;  // the saved copies the stopped run leaves
  } cases[] = {
      // QVKEYS and QVUSERS are back; every saved copy stays until the conversion is done.
      {"after two",
       "C:open:QVLOG.$$$:error=5",
       {"QVKEYS.$$$", "QVLOG.$$$", "QVPROF.$$$", "QVUSERS.$$$"}},
      // The 16th write is the log's copy back: 4 saved copies and 9 files copied before it,
      // then QVKEYS and QVUSERS put back. The log is left as the disk's.
      {"during the log",
       "C:write:16:device=10",
       {"QVKEYS.$$$", "QVLOG.$$$", "QVPROF.$$$", "QVUSERS.$$$"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ProductPc pc;
    pc.PutEarlierInstallation('C', "QVMAIN");
    pc.Fault(c.fault);
    pc.Run(std::string(kUpdate) + std::string(kStopped));
    EXPECT_EQ(pc.ExitCode(), 2);
    EXPECT_EQ(SavedCopiesLeft(pc), c.left);
    ExpectTheNextUpdatePutsItRight(pc);
  }
}

// The product files of the update as they stand in C:\QVMAIN, by host name; a missing one is
// absent from the map.
std::map<std::string, std::string> ListFiles(ProductPc& pc) {
  std::map<std::string, std::string> files;
  for (std::string_view list_name : qvcopy::kFileList) {
    std::string name(list_name);
    if (name.back() == '.') name.pop_back();
    if (pc.Exists('C', "QVMAIN\\" + name)) files[name] = pc.Read('C', "QVMAIN\\" + name);
  }
  return files;
}

// The names whose bytes differ between two such maps (or that only one holds).
std::vector<std::string> Differing(const std::map<std::string, std::string>& a,
                                   const std::map<std::string, std::string>& b) {
  std::vector<std::string> names;
  for (const auto* m : {&a, &b})
    for (const auto& [name, bytes] : *m) {
      const auto* other = m == &a ? &b : &a;
      auto it = other->find(name);
      if ((it == other->end() || it->second != bytes) &&
          std::find(names.begin(), names.end(), name) == names.end())
        names.push_back(name);
    }
  return names;
}

// A file in the way of a copy that DOS would not let a create replace (read-only, hidden or
// system) stops the copy with the refusal that create meets, and stays as it was. A read-only
// file is how a DOS user says "keep this".
TEST(Copy, AProductFileACreateCouldNotReplaceStopsTheCopyAndStays) {
  struct Case {
    uint16_t attributes;
    std::string reason;
  } cases[] = {
      {0x01, "Read-only conflict"},
      {0x21, "Read-only conflict"},
      {0x02, "Access denied"},
      {0x04, "Access denied"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.attributes);
    ProductPc pc;
    pc.PutEarlierInstallation('C', "QVMAIN");
    const std::string old = pc.Read('C', "QVMAIN\\QVSAVE.SCR");
    pc.SetAttributes("C:\\QVMAIN\\QVSAVE.SCR", c.attributes);
    pc.Run(std::string(kUpdate) + std::string(kStopped));
    const Snapshot& s = pc.snapshots.at("problem");
    EXPECT_NE(s.Row(11).find(c.reason), std::string::npos) << s.Row(11);
    EXPECT_NE(s.Row(12).find("Unable to continue.  Please correct the problem"), std::string::npos);
    EXPECT_EQ(pc.ExitCode(), 2);
    EXPECT_EQ(pc.Read('C', "QVMAIN\\QVSAVE.SCR"), old);
    EXPECT_EQ(pc.Attributes("C:\\QVMAIN\\QVSAVE.SCR"), c.attributes);
    // The files before it in the list are the disk's; the saved copies keep the data.
    EXPECT_EQ(pc.Read('C', "QVMAIN\\QVDIM.COM"), pc.Read('A', "QVDIM.COM"));
    EXPECT_EQ(SavedCopiesLeft(pc),
              (std::vector<std::string>{"QVKEYS.$$$", "QVLOG.$$$", "QVPROF.$$$", "QVUSERS.$$$"}));
  }
}

// Each file of the list takes its place in three renames: the old one steps aside, the new one
// takes the name, the old one is erased. Whichever of them is refused, every file of the list is
// whole under its own name afterwards, old or new, and the next update completes the job.
TEST(Copy, ARefusedRenameLeavesEveryFileOfTheListWholeUnderItsName) {
  ProductPc clean;
  clean.PutEarlierInstallation('C', "QVMAIN");
  clean.Run(std::string(kUpdate) + std::string(kUpdateToTheEnd));
  const std::map<std::string, std::string> done = ListFiles(clean);
  for (const char* fault : {"C:rename:QV.$$T:error=5", "C:rename:QVMAIN.$$T:device=2",
                            "C:rename:QVSAVE.$$T:error=5", "C:rename:QVKEYS.$$T:error=5",
                            "C:rename:QVNOTES.$$T:device=2", "C:rename:QV.EXE:error=5"}) {
    SCOPED_TRACE(fault);
    ProductPc pc;
    pc.PutEarlierInstallation('C', "QVMAIN");
    pc.Fault(fault);
    pc.Run(std::string(kUpdate) + std::string(kStopped));
    EXPECT_EQ(pc.ExitCode(), 2);
    const std::map<std::string, std::string> now = ListFiles(pc);
    for (const auto& [name, bytes] : done) {
      const auto it = now.find(name);
      EXPECT_TRUE(it != now.end()) << name << " missing";
      if (it == now.end()) continue;
      const std::string earlier = harness::ReadHostFile(pc.Medium("earlier") / name);
      EXPECT_TRUE(it->second == earlier || it->second == pc.Read('A', name)) << name;
    }
    for (const std::string& name : HostNames(pc.Host('C', "QVMAIN")))
      EXPECT_EQ(name.find(".$$T"), std::string::npos) << name;
    pc.ClearFaults();
    pc.Run(std::string(kUpdate) + std::string(kUpdateToTheEnd));
    EXPECT_EQ(Differing(ListFiles(pc), done), std::vector<std::string>{});
    EXPECT_EQ(SavedCopiesLeft(pc), std::vector<std::string>{});
  }
}

// What a run stopped between the renames left (its disk gone), or one whose erase of the old
// file was refused: the next update first completes the step (the new file whole under its
// partial name takes the name; an old file beside the new one is erased) or gives the old file
// its name back, before it looks at the data files.
TEST(Copy, AnOldFileLeftAsideIsTakenBackOrErasedByTheNextUpdate) {
  ProductPc clean;
  clean.PutEarlierInstallation('C', "QVMAIN");
  clean.Run(std::string(kUpdate) + std::string(kUpdateToTheEnd));
  const std::map<std::string, std::string> done = ListFiles(clean);
  enum Left { kAsideOnly, kAsideAndNew, kAsideAndWholePartial };
  struct Case {
    std::string name;
    std::string file;
    Left left;
  } cases[] = {
      // The data only under the aside name: they are the data the update converts. The
      // password file also tells the path screen that an earlier installation is there.
      {"the users stepped aside", "QVUSERS.DBF", kAsideOnly},
      {"the passwords stepped aside", "QVKEYS.DBF", kAsideOnly},
      {"a program stepped aside", "QV.EXE", kAsideOnly},
      {"the new program was to take the name", "QVDIM.COM", kAsideAndWholePartial},
      {"the old program's erase refused", "QVMAIN.EXE", kAsideAndNew},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ProductPc pc;
    pc.PutEarlierInstallation('C', "QVMAIN");
    const std::string path = "QVMAIN\\" + c.file;
    const std::string stem = path.substr(0, path.find('.'));
    std::filesystem::rename(pc.Host('C', path), pc.Host('C', stem + ".$$O"));
    if (c.left == kAsideAndNew) pc.Write('C', path, pc.Read('A', c.file));
    if (c.left == kAsideAndWholePartial) pc.Write('C', stem + ".$$T", pc.Read('A', c.file));
    pc.Run(std::string(kUpdate) + std::string(kUpdateToTheEnd));
    EXPECT_EQ(Differing(ListFiles(pc), done), std::vector<std::string>{});
    EXPECT_FALSE(pc.Exists('C', stem + ".$$O"));
    EXPECT_FALSE(pc.Exists('C', stem + ".$$T"));
  }
}

// A search that answers "no such file" for a data file or a saved copy that is there is checked
// by the file's attributes before the file is taken for absent: every data file is saved, put
// back and converted. The erase of a saved copy the search cannot see fails (the erase operation
// searches for its file) and stops the run with the copies left; the next update ends clean.
TEST(Copy, ASearchThatMissesADataFileThatIsThereLosesNothing) {
  struct Case {
    std::string fault;
    std::vector<std::string> left;
  } cases[] = {
      {"C:find:QVUSERS.DBF:error=18", {}},
      {"C:find:QVPROF.$$$:error=18", {"QVLOG.$$$", "QVPROF.$$$"}},
      {"C:find:*.$$$:error=2", {"QVKEYS.$$$", "QVLOG.$$$", "QVPROF.$$$", "QVUSERS.$$$"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fault);
    ProductPc pc;
    pc.PutEarlierInstallation('C', "QVMAIN");
    pc.Fault(c.fault);
    pc.Run(std::string(kUpdate) + (c.left.empty() ? "" : "!dump problem Enter ") +
           std::string(kUpdateToTheEnd));
    EXPECT_EQ(DataFiles(pc), UpdatedDataFiles());
    EXPECT_EQ(SavedCopiesLeft(pc), c.left);
    if (c.left.empty()) continue;
    EXPECT_NE(pc.snapshots.at("problem").Row(11).find("File not found"), std::string::npos);
    ExpectTheNextUpdatePutsItRight(pc);
  }
}

// A conversion that stops after the log was converted (the user file's temporary cannot be
// made): the saved copies are still there, so the next update converts every file afresh
// instead of finding the log current and leaving the user file and settings as they were.
TEST(StoppedConversion, TheNextUpdateConvertsEveryFile) {
  ProductPc pc;
  pc.PutEarlierInstallation('C', "QVMAIN");
  pc.Fault("C:create:FN100000:error=5");
  pc.Run(std::string(kUpdate) + "Enter");
  EXPECT_EQ(pc.ExitCode(), 2);
  EXPECT_EQ(SavedCopiesLeft(pc),
            (std::vector<std::string>{"QVKEYS.$$$", "QVLOG.$$$", "QVPROF.$$$", "QVUSERS.$$$"}));
  ExpectTheNextUpdatePutsItRight(pc);
  EXPECT_EQ(pc.ExitCode(), 2);  // Esc on the Bootmoat screen
}

TEST(StoppedSave, AStopWhileSavingLeavesNoHalfSavedCopy) {
  ProductPc pc;
  pc.PutEarlierInstallation('C', "QVMAIN");
  // The second write is the user file's saved copy.
  pc.Fault("C:write:2:device=10");
  pc.Run(std::string(kUpdate) + std::string(kStopped));
  EXPECT_EQ(pc.ExitCode(), 2);
  EXPECT_EQ(SavedCopiesLeft(pc), std::vector<std::string>{"QVKEYS.$$$"});
  ExpectTheNextUpdatePutsItRight(pc);
}

TEST(StoppedSave, ASearchThatFailsStopsTheCopyBeforeAnyDataFileIsReplaced) {
  struct Case {
    std::string fault;
    std::string reason;
  } cases[] = {
      {"C:find:QVLOG:device=2", "Drive not ready"},
      // DOS gives the refused search "no more files" in AX; its extended error says 5.
      {"C:find:*.$$$:error=5", "Access denied"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fault);
    ProductPc pc;
    pc.PutEarlierInstallation('C', "QVMAIN");
    pc.Fault(c.fault);
    pc.Run(std::string(kUpdate) + std::string(kStopped));
    EXPECT_NE(pc.snapshots.at("problem").Row(11).find(c.reason), std::string::npos);
    EXPECT_EQ(pc.ExitCode(), 2);
    for (std::string_view name : kDataFileNames) {
      const std::string earlier = harness::ReadHostFile(pc.Medium("earlier") / std::string(name));
      EXPECT_EQ(pc.Read('C', "QVMAIN\\" + std::string(name)), earlier) << name;
    }
    ExpectTheNextUpdatePutsItRight(pc);
  }
}

TEST(StoppedConversion, ItsTemporaryFilesAreClearedByTheNextRunAndTheDataFilesStayWhole) {
  ProductPc pc;
  pc.PutEarlierInstallation('C', "QVMAIN");
  // Reads on C: before the conversion: the four saved copies and the four put back, each a
  // read of the file and one that finds its end. The 18th is the log's first record: the
  // conversion has no handler of its own, so DOS asks, and A aborts QVCOPY.
  pc.Fault("C:read:18:device=11");
  pc.Run(std::string(kUpdate) + "!dump prompt A");
  const std::vector<std::string> prompt = pc.snapshots.at("prompt").Lines();
  EXPECT_TRUE(std::any_of(prompt.begin(), prompt.end(), [](const std::string& line) {
    return line.find("Abort, Retry, Ignore, Fail?") != std::string::npos;
  }));
  EXPECT_TRUE(pc.Exists('C', "QVMAIN\\FN200000"));
  EXPECT_EQ(pc.Read('C', "QVMAIN\\QVLOG"), harness::ReadHostFile(pc.Medium("earlier") / "QVLOG"));
  pc.ClearFaults();
  pc.Run(std::string(kUpdate) + std::string(kUpdateToTheEnd));
  EXPECT_EQ(DataFiles(pc), UpdatedDataFiles());
  for (const std::string& name : HostNames(pc.Host('C', "QVMAIN")))
    EXPECT_NE(name.rfind("FN", 0), 0u) << name;
}

TEST(StoppedConversion, AFaultWhileLookingForItsTemporaryFilesBringsNoPrompt) {
  ProductPc pc;
  pc.Fault("C:attr:FN100000:device=2");
  pc.Run(std::string(kToSourceScreen) + "Enter Space " + std::string(kDeclineTheRest));
  EXPECT_FALSE(pc.keys_ran_out);
  EXPECT_EQ(pc.ExitCode(), 2);
  EXPECT_EQ(pc.Read('C', "QVMAIN\\QVNOTES.EXE"), pc.Read('A', "QVNOTES.EXE"));
}

}  // namespace
}  // namespace install
