/*
 * Drives the file and directory services against an emulated PC and checks each result together
 * with the error number left behind, because a 0 or -1 alone can be an answer or a failure. Drives
 * and files are described first, Build turns them into a machine, and then attributes, stamps and
 * fault rules are applied. Searches share one machine; the tables for renames, attributes,
 * FileFound and failed copies build a fresh one per case, so that a changed file or an armed fault
 * cannot reach the next case. Host file access checks what is on the drives without going through
 * the services under test.
 */
#include "services/file_services.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <optional>

#include "harness/drive_pc.h"
#include "services/error_state.h"

namespace services {
namespace {

using harness::DrivePc;

// DOS attribute bits, combined with |: a read-only, hidden and system file carries 0x07.
constexpr uint16_t kReadOnly = 0x01, kHidden = 0x02, kSystem = 0x04, kArchive = 0x20;

std::string Repeat(std::string_view part, int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += part;
  return s;
}

// C: holds files of each kind in its root and the directory QVMAIN with two subdirectories; a
// plain directory PLAIN, one with the archive bit (ARCH) and a hidden one (HID) beside it.
struct SearchTest : ::testing::Test {
  // Attributes follow Build because they are set by DOS path on entries that must exist by then.
  // The totals in the tests below depend on this exact set of entries, so a file or directory
  // added here changes the wildcard counts.
  void SetUp() override {
    pc.Hard('C');
    pc.Write('C', "PLAIN.TXT", "p");
    pc.Write('C', "HIDDEN.TXT", "h");
    pc.Write('C', "LOCKED.TXT", "l");
    pc.Write('C', "OTHER.DAT", "o");
    // Writing F also brings its parent directories into being: no MakeDir names QVMAIN or ONE, yet
    // the directory tests count both.
    pc.Write('C', "QVMAIN/ONE/F", "");
    pc.MakeDir('C', "QVMAIN/TWO.X");
    pc.Write('C', "QVMAIN/FILE.TXT", "f");
    pc.MakeDir('C', "PLAIN");
    pc.MakeDir('C', "ARCH");
    pc.MakeDir('C', "HID");
    pc.Build();
    pc.SetAttributes("C:\\HIDDEN.TXT", kHidden);
    pc.SetAttributes("C:\\LOCKED.TXT", kReadOnly | kHidden | kSystem);
    pc.SetAttributes("C:\\ARCH", kArchive);
    pc.SetAttributes("C:\\HID", kHidden);
  }
  DrivePc pc;
};

TEST_F(SearchTest, FileExistsAndFileCountMatchFilesOfEveryAttributeButNoDirectory) {
  // Sits right at the name limit: 3 characters for the drive and root plus 26 times 2 make 55, and
  // the 9 of PLAIN.TXT make 64. One more backslash in the last case gives 65, which is refused
  // although it would lead to the same file.
  const std::string dots = "C:\\" + Repeat(".\\", 26);  // DOS drops the "." parts
  struct Case {
    std::string name;
    int16_t exists, count;
    uint16_t error;
  } cases[] = {
      {"C:\\PLAIN.TXT", -1, 1, 0},      {"C:\\HIDDEN.TXT", -1, 1, 0},
      {"C:\\LOCKED.TXT", -1, 1, 0},  // read-only, hidden and system
      {"C:\\*.TXT", -1, 3, 0},          {"C:\\*.*", -1, 4, 0},
      {"C:\\QVMAIN", 0, 0, 0},  // a directory
      {"C:\\*.XYZ", 0, 0, 0},           {"C:\\NOPE\\X.TXT", 0, 0, 76},
      {"Q:\\X.TXT", 0, 0, 76},          {"", 0, 0, 64},
      {dots + "PLAIN.TXT", -1, 1, 0},    // 64 characters
      {dots + "\\PLAIN.TXT", 0, 0, 64},  // 65 characters
  };
  for (const auto& c : cases) {
    // A stale error from an earlier service. The cases that expect 0 pass only if FileExists
    // clears it, even when its search finds nothing.
    pc.s().service_error = 99;
    EXPECT_EQ(FileExists(pc.s(), c.name), c.exists) << c.name;
    EXPECT_EQ(DosErrorCode(pc.s()), c.error) << c.name;
    EXPECT_EQ(FileCount(pc.s(), c.name), c.count) << c.name;
    EXPECT_EQ(DosErrorCode(pc.s()), c.error) << c.name;
  }
}

TEST_F(SearchTest, ASearchTheDriveRefusesIsAFailureNotNoMatch) {
  // DOS gives the refused search 18 in AX, as if nothing matched; 59h says 5.
  pc.Fault("C:find:PLAIN*.*:error=5");
  // The fault pattern covers both the file PLAIN.TXT and the directory PLAIN, so all three
  // searching services meet the refusal. Extended error 5 must come out as 75, although the return
  // value 0 is the same as for no match.
  for (std::string_view name : {"C:\\PLAIN.TXT", "C:\\PLAIN"}) {
    EXPECT_EQ(FileExists(pc.s(), name), 0) << name;
    EXPECT_EQ(DosErrorCode(pc.s()), 75) << name;
    EXPECT_EQ(FileCount(pc.s(), name), 0) << name;
    EXPECT_EQ(DosErrorCode(pc.s()), 75) << name;
    EXPECT_EQ(DirCount(pc.s(), name), 0) << name;
    EXPECT_EQ(DosErrorCode(pc.s()), 75) << name;
  }
  // Names outside the fault pattern still search normally. NONE.DAT returns 0 like the refused
  // names did, but with error 0: only the error number separates absence from refusal, and the 75
  // left by the loop must be gone.
  EXPECT_EQ(FileExists(pc.s(), "C:\\OTHER.DAT"), -1);
  EXPECT_EQ(FileExists(pc.s(), "C:\\NONE.DAT"), 0);
  EXPECT_EQ(DosErrorCode(pc.s()), 0);
}

TEST_F(SearchTest, DirCountAndReadDirNamesTakeOnlyPlainDirectoriesWithoutDots) {
  struct Case {
    std::string pattern;
    int16_t count;
    uint16_t count_error;
    std::vector<std::string> names;  // ReadDirNames with as many fields as count
    uint16_t names_error;
  } cases[] = {
      {"C:\\QVMAIN", 1, 0, {"QVMAIN      "}, 0},
      {"C:\\NOTHERE", 0, 0, {}, 53},
      {"C:\\ARCH", 0, 0, {}, 53},  // archive bit
      {"C:\\HID", 0, 0, {}, 53},   // hidden
      {"C:\\*.*", 2, 0, {"PLAIN       ", "QVMAIN      "}, 0},
      {"C:\\QVMAIN\\*.*", 2, 0, {"ONE         ", "TWO.X       "}, 0},  // no "." or ".."
      {"C:\\QVMAIN\\ONE\\*.*", 0, 0, {}, 53},
      {"C:\\NOPE\\*.*", 0, 76, {}, 76},
      {"", 0, 64, {}, 64},
  };
  // Both services see the same pattern but judge an empty result differently: for C:\NOTHERE,
  // DirCount gives 0 with no error while ReadDirNames fails with 53. A search that cannot start,
  // as with C:\NOPE, gives 76 from both.
  for (const auto& c : cases) {
    EXPECT_EQ(DirCount(pc.s(), c.pattern), c.count) << c.pattern;
    EXPECT_EQ(DosErrorCode(pc.s()), c.count_error) << c.pattern;
    // One field more than there are names, so the search ends because the matches run out, not the
    // fields. The spare field must keep its text, which shows that nothing is written beyond the
    // last match; in the failing cases it is the only field and must stay unchanged too.
    std::vector<std::string> fields(c.names.size() + 1, "untouched");
    ReadDirNames(pc.s(), c.pattern, fields);
    EXPECT_EQ(DosErrorCode(pc.s()), c.names_error) << c.pattern;
    std::vector<std::string> expected = c.names;
    expected.push_back("untouched");
    EXPECT_EQ(fields, expected) << c.pattern;
  }
}

TEST_F(SearchTest, ReadDirNamesStopsAtTheLastField) {
  // Two directories match but only one field is offered. Using up the fields counts as success, so
  // the error stays 0 and TWO.X is dropped without notice; the caller has to size the fields by
  // DirCount.
  std::vector<std::string> one(1);
  ReadDirNames(pc.s(), "C:\\QVMAIN\\*.*", one);
  EXPECT_EQ(DosErrorCode(pc.s()), 0);
  EXPECT_EQ(one, std::vector<std::string>{"ONE         "});
}

TEST(Directories, MakeAndChangeDirectoryReportWhatStoodInTheWay) {
  DrivePc pc;
  pc.Hard('C');
  pc.Floppy('A', true);
  pc::DriveConfig small_root;
  small_root.root_entries = 16;
  pc.Hard('D', small_root);
  pc.Write('C', "RO", "r");
  pc.MakeDir('C', "OLD");
  // Fills all 16 root entries of D: with F0 to F15, so that a new directory there fails for lack
  // of an entry (67) and not because of its name or the disk's protection.
  for (int i = 0; i < 16; ++i) pc.Write('D', "F" + std::to_string(i), "");
  pc.Build();
  // RO and OLD both occupy the name that is asked for. The read-only bit makes the difference
  // between 87 for RO and 75 for the directory OLD.
  pc.SetAttributes("C:\\RO", kReadOnly);
  struct Case {
    std::string path;
    uint16_t error;
  } cases[] = {
      {"C:\\NEW", 0},
      {"C:\\NEW\\SUB", 0},
      {"C:\\OLD", 75},
      {"C:\\NO\\SUB", 76},
      {"C:\\RO", 87},
      {"D:\\MORE", 67},
      {"A:\\WP", 70},
      {"", 64},
      {"C:\\" + std::string(62, 'X'), 64},
  };
  // The cases share one PC and their order matters: C:\NEW has to be made before C:\NEW\SUB, which
  // would otherwise fail with 76 like C:\NO\SUB. The last path has 3 + 62 = 65 characters, one too
  // many.
  for (const auto& c : cases) {
    MakeDirectory(pc.s(), c.path);
    EXPECT_EQ(DosErrorCode(pc.s()), c.error) << c.path;
  }
  EXPECT_TRUE(std::filesystem::is_directory(pc.Host('C', "NEW/SUB")));
  EXPECT_FALSE(pc.Exists('A', "WP"));
  // An empty transcript means that DOS never printed its own prompt, even for the write-protected
  // floppy: the critical error was answered inside the service.
  EXPECT_EQ(pc.transcript(), "");

  ChangeDirectory(pc.s(), "C:\\NEW\\SUB");
  EXPECT_EQ(DosErrorCode(pc.s()), 0);
  EXPECT_EQ(pc.calls().CurrentDirectory('C'), "\\NEW\\SUB");
  ChangeDirectory(pc.s(), "C:\\MISSING");
  EXPECT_EQ(DosErrorCode(pc.s()), 76);
  ChangeDirectory(pc.s(), "");
  EXPECT_EQ(DosErrorCode(pc.s()), 64);
  // Neither failed change, to a missing directory or to an empty name, may move the current
  // directory away from the last good one.
  EXPECT_EQ(pc.calls().CurrentDirectory('C'), "\\NEW\\SUB");
}

TEST(RenameFile, RenamesWithinTheDriveAndNeverReplacesAFile) {
  struct Case {
    std::string from, to;
    uint16_t error;
    std::vector<std::string> c_after;  // the files of C:'s root afterwards
  } cases[] = {
      {"C:\\A.TMP", "C:\\A.NEW", 0, {"A.NEW", "B.OLD"}},
      {"C:\\A.TMP", "C:\\B.OLD", 75, {"A.TMP", "B.OLD"}},
      {"C:\\NONE", "C:\\A.NEW", 53, {"A.TMP", "B.OLD"}},
      {"C:\\A.TMP", "D:\\A.NEW", 74, {"A.TMP", "B.OLD"}},
      {"C:\\A.TMP", "", 64, {"A.TMP", "B.OLD"}},
      {"", "C:\\A.NEW", 64, {"A.TMP", "B.OLD"}},
      {"C:\\A.TMP", "C:\\A.NEW", 71, {"A.TMP", "B.OLD"}},  // the drive is not ready
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.from + " -> " + c.to);
    DrivePc pc;
    pc.Hard('C');
    pc.Hard('D');
    pc.Write('C', "A.TMP", "new");
    pc.Write('C', "B.OLD", "old");
    pc.Build();
    // This case uses the same names as the first one, which succeeds; the expected number 71 is
    // what arms the fault. A further case that expects 71 would get this rule as well.
    if (c.error == 71) pc.Fault("C:rename:A.TMP:device=2");
    RenameFile(pc.s(), c.from, c.to);
    EXPECT_EQ(DosErrorCode(pc.s()), c.error);
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(pc.Host('C', "")))
      names.push_back(e.path().filename().string());
    // The host lists a directory in no fixed order, so the names are sorted before they are
    // compared with the ordered list of the case.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, c.c_after);
    EXPECT_EQ(pc.transcript(), "");
  }
}

TEST(FileAttributes, GivesEveryKindOfEntrysAttributesAndNoFileAsNoFailure) {
  struct Case {
    std::string name;
    int16_t attributes;
    uint16_t error;
  } cases[] = {
      {"C:\\RO.TXT", kReadOnly, 0}, {"C:\\HS.TXT", kHidden | kSystem, 0},
      {"C:\\SUB", 0x10, 0},         {"C:\\NONE.TXT", -1, 0},
      {"C:\\NOSUB\\X", -1, 76},     {"", -1, 64},
      {"C:\\PLAIN.TXT", -1, 71},  // the drive is not ready
  };
  // The value -1 has two meanings here: C:\NONE.TXT gives it with error 0, a plain "not there",
  // while C:\NOSUB\X gives it with 76. The attributes are compared whole, so a stray archive bit
  // would fail the test as well.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DrivePc pc;
    pc.Hard('C');
    for (const char* name : {"RO.TXT", "HS.TXT", "PLAIN.TXT"}) pc.Write('C', name, "x");
    pc.MakeDir('C', "SUB");
    pc.Build();
    pc.SetAttributes("C:\\RO.TXT", kReadOnly);
    pc.SetAttributes("C:\\HS.TXT", kHidden | kSystem);
    if (c.error == 71) pc.Fault("C:attr:PLAIN.TXT:device=2");
    EXPECT_EQ(FileAttributes(pc.s(), c.name), c.attributes);
    EXPECT_EQ(DosErrorCode(pc.s()), c.error);
    EXPECT_EQ(pc.transcript(), "");
  }
}

TEST(FileFound, ASearchThatMissesAFileIsCheckedByItsAttributes) {
  struct Case {
    std::string name, fault;
    int16_t found;
    uint16_t error;
  } cases[] = {
      {"C:\\A.TXT", "", -1, 0},
      {"C:\\A.TXT", "C:find:A.TXT:error=18", -1, 0},
      {"C:\\SUB", "C:find:SUB:error=18", 0, 0},  // a directory is no file
      {"C:\\NONE.TXT", "", 0, 0},
      {"C:\\A.TXT", "C:find:A.TXT:error=5", 0, 75},
      {"C:\\A.TXT", "C:find:A.TXT:error=18 C:attr:A.TXT:device=2", 0, 71},
  };
  // Error 18 is the search's "no more files", which FileFound does not believe until the
  // attributes agree: A.TXT is then found after all, while SUB turns out to be a directory. Error
  // 5 is a refusal and ends in 75. When the attribute call itself meets a critical error, the
  // result is 0 with 71.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name + " " + c.fault);
    DrivePc pc;
    pc.Hard('C');
    pc.Write('C', "A.TXT", "a");
    pc.MakeDir('C', "SUB");
    pc.Build();
    // Splits the rules at blanks. For the last case the first rule ends at 21 and the next starts
    // at 22; there find gives npos, which min cuts to the size 43, so at becomes 44 and the loop
    // ends. An empty string arms nothing.
    for (size_t at = 0; at < c.fault.size();) {
      const size_t end = std::min(c.fault.find(' ', at), c.fault.size());
      pc.Fault(c.fault.substr(at, end - at));
      at = end + 1;
    }
    EXPECT_EQ(FileFound(pc.s(), c.name), c.found);
    EXPECT_EQ(DosErrorCode(pc.s()), c.error);
  }
}

// DOS's packed date: years since 1980 from bit 9 up, the month from bit 5, the day in the low five
// bits. Shifts bind tighter than |, so only the subtraction needs parentheses.
constexpr uint16_t kDate = (1994 - 1980) << 9 | 3 << 5 | 15;
// DOS's packed time: hours from bit 11, minutes from bit 5, and seconds in units of two, so the 12
// stands for 24 seconds.
constexpr uint16_t kTime = 9 << 11 | 30 << 5 | 12;

// The i / 256 term keeps blocks of 256 bytes from being alike: byte 0 is 0, byte 256 is 1 and byte
// 4096 is 16. Without it the data would repeat every 256 bytes, and a chunk written twice or in
// the wrong order could pass unseen.
std::string TestData() {
  std::string d(10000, '\0');
  for (size_t i = 0; i < d.size(); ++i) d[i] = static_cast<char>(i * 7 + i / 256);
  return d;
}

// A: the distribution floppy, B: a write-protected floppy, C: the hard disk, D: an empty floppy
// drive. `setup` adds fault rules once the files are in place.
struct CopyPc {
  // The member data is declared after pc but is already filled when this body runs, since member
  // initializers come before the body. The open entries are counted last, so whatever setup opens
  // belongs to the baseline.
  explicit CopyPc(const std::function<void(DrivePc&)>& setup = {}) {
    pc.Floppy('A');
    pc.Floppy('B', true);
    pc.Hard('C');
    pc.EmptyFloppy('D');
    pc.Write('A', "SRC.BIN", data);
    pc.Write('A', "EMPTY", "");
    pc.Write('C', "OLD.BIN", "old content");
    pc.Build();
    pc.SetStamp("A:\\SRC.BIN", kDate, kTime);
    pc.SetStamp("A:\\EMPTY", kDate, kTime);
    if (setup) setup(pc);
    entries = pc.OpenEntries();
  }
  // Runs one copy and checks what must hold on success and failure alike: as many open entries as
  // before, and no DOS prompt. The starting status -7 is none of the stages 0 to 3, so a path that
  // forgets to set the status shows up.
  int16_t Copy(std::string_view from, std::string_view to, size_t buffer_bytes = 4096) {
    std::string buffer(buffer_bytes, ' ');
    int16_t status = -7;
    CopyFile(pc.s(), from, to, buffer, status);
    EXPECT_EQ(pc.OpenEntries(), entries) << "a handle was left open";
    EXPECT_EQ(pc.transcript(), "") << "DOS's prompt came up";
    return status;
  }
  DrivePc pc;
  std::string data = TestData();
  int entries = 0;
};

TEST(CopyFile, CopiesInChunksWithTheStampAndNoAttributes) {
  CopyPc p;
  p.pc.SetAttributes("A:\\SRC.BIN", kReadOnly | kHidden);
  // The source has 10000 bytes. A buffer of 65, the smallest allowed, takes 153 full chunks and a
  // last one of 55; 4096 leaves 1808 for the third chunk; 20000 holds everything at once. From the
  // second round on the destination is the previous copy, which must be emptied first.
  for (size_t buffer : {65, 4096, 8192, 20000}) {
    EXPECT_EQ(p.Copy("A:\\SRC.BIN", "C:\\OLD.BIN", buffer), 2) << buffer;
    EXPECT_EQ(DosFailed(p.pc.s()), 0) << buffer;
    EXPECT_EQ(p.pc.Read('C', "OLD.BIN"), p.data) << buffer;
    pc::Regs stamp = p.pc.Stamp("C:\\OLD.BIN");
    EXPECT_EQ(stamp.dx, kDate);
    EXPECT_EQ(stamp.cx, kTime);
    std::string name = "C:\\OLD.BIN";
    // Asks DOS for the attributes (43h, AL = 0), which come back in CX. Only the archive bit may
    // be set: the source's read-only and hidden bits must not carry over, or the next round could
    // not replace the file.
    EXPECT_EQ(p.pc.Dos({.ax = 0x4300, .dx = 0, .ds_host = (uint8_t*)name.c_str()}).cx, kArchive);
  }
  // An empty file gives an empty destination with the source's stamp.
  EXPECT_EQ(p.Copy("A:EMPTY", "C:NEW"), 2);
  EXPECT_EQ(DosFailed(p.pc.s()), 0);
  ASSERT_TRUE(p.pc.Exists('C', "NEW"));
  EXPECT_EQ(p.pc.Read('C', "NEW"), "");
  EXPECT_EQ(p.pc.Stamp("C:NEW").dx, kDate);
  EXPECT_EQ(p.pc.Stamp("C:NEW").cx, kTime);
}

TEST(CopyFile, FailuresGiveTheStageAndNumberAndLeaveTheDestinationByTheRules) {
  // A marker, not file content: cases that carry it are checked for being a true beginning of the
  // source, since the length of the rest depends on where the copy broke off.
  const std::string kPartial = "(a partial copy)";
  struct Case {
    const char* what;
    std::string from, to;
    size_t buffer;
    std::function<void(DrivePc&)> setup;
    int16_t status;
    uint16_t error;
    std::optional<std::string> old_bin_after;  // C:\OLD.BIN afterwards; nullopt: gone
  } cases[] = {
      {"64-byte buffer", "A:\\SRC.BIN", "C:\\OLD.BIN", 64, {}, 0, 83, "old content"},
      {"missing source", "A:\\NONE", "C:\\OLD.BIN", 4096, {}, 1, 53, "old content"},
      {"empty source name", "", "C:\\OLD.BIN", 4096, {}, 1, 64, "old content"},
      {"source on no drive", "Q:\\SRC.BIN", "C:\\OLD.BIN", 4096, {}, 1, 76, "old content"},
      {"source in an empty floppy drive",
       "D:\\SRC.BIN",
       "C:\\OLD.BIN",
       4096,
       {},
       1,
       71,
       "old content"},
      {"source held by another program", "A:\\SRC.BIN", "C:\\OLD.BIN", 4096,
       [](DrivePc& pc) { pc.Fault("A:open:SRC.BIN:sharing"); }, 1, 86, "old content"},
      {"65-character destination",
       "A:\\SRC.BIN",
       "C:\\" + std::string(62, 'X'),
       4096,
       {},
       2,
       64,
       "old content"},
      {"missing destination directory",
       "A:\\SRC.BIN",
       "C:\\NO\\OLD.BIN",
       4096,
       {},
       2,
       76,
       "old content"},
      {"read-only destination", "A:\\SRC.BIN", "C:\\OLD.BIN", 4096,
       [](DrivePc& pc) { pc.SetAttributes("C:\\OLD.BIN", kReadOnly); }, 2, 87, "old content"},
      {"write-protected floppy", "A:\\SRC.BIN", "B:\\OLD.BIN", 4096, {}, 2, 70, "old content"},
      {"onto itself", "C:\\OLD.BIN", "C:OLD.BIN", 4096, {}, 2, 86, "old content"},
      {"disk fills up: partial copy deleted", "A:\\SRC.BIN", "C:\\OLD.BIN", 4096,
       [](DrivePc& pc) { pc.Fault("C:full-after=5000"); }, 2, 61, std::nullopt},
      {"write fault while copying: partial copy kept", "A:\\SRC.BIN", "C:\\OLD.BIN", 4096,
       [](DrivePc& pc) { pc.Fault("C:write:2:device=10"); }, 2, 25, kPartial},
      {"data error reading the source: partial copy kept", "A:\\SRC.BIN", "C:\\OLD.BIN", 4096,
       [](DrivePc& pc) { pc.Fault("A:read:2:device=4"); }, 2, 57, kPartial},
      {"critical error deleting the partial copy", "A:\\SRC.BIN", "C:\\OLD.BIN", 4096,
       [](DrivePc& pc) {
         // Two faults in a row: the full disk makes the copy delete its partial file, and the
         // delete then meets a critical error. The later number 71 replaces 61, and the partial
         // file stays.
         pc.Fault("C:full-after=5000");
         pc.Fault("C:delete:OLD.BIN:device=2");
       },
       2, 71, kPartial},
      {"critical error closing the partial copy", "A:\\SRC.BIN", "C:\\OLD.BIN", 4096,
       [](DrivePc& pc) {
         pc.Fault("C:full-after=5000");
         // Raises the critical error at the first close (3Eh) only; armed lives in the lambda,
         // hence mutable. If it stayed set, the close of the other file would fail as well. The
         // status is 3 because the partial file could not be closed and deleted.
         pc.before_dos = [&pc, armed = true](pc::Regs& r) mutable {
           if (r.ah() != 0x3E || !armed) return;
           armed = false;
           pc.RaiseCritical(2);
         };
       },
       3, 71, kPartial},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    CopyPc p(c.setup);
    EXPECT_EQ(p.Copy(c.from, c.to, c.buffer), c.status) << c.what;
    EXPECT_EQ(DosErrorCode(p.pc.s()), c.error) << c.what;
    if (!c.old_bin_after) {
      EXPECT_FALSE(p.pc.Exists('C', "OLD.BIN")) << c.what;
    } else if (*c.old_bin_after == kPartial) {
      const std::string left = p.pc.Read('C', "OLD.BIN");
      // Strictly shorter, so a complete copy does not pass as partial; an empty file would. The
      // next check demands that the bytes present are the source's first ones.
      EXPECT_LT(left.size(), p.data.size()) << c.what;
      EXPECT_EQ(left, p.data.substr(0, left.size())) << c.what;
    } else {
      EXPECT_EQ(p.pc.Read('C', "OLD.BIN"), *c.old_bin_after) << c.what;
    }
    EXPECT_FALSE(p.pc.Exists('B', "OLD.BIN")) << c.what;
    // Holds in all cases: no failure may harm the source. For the copy onto itself the source is
    // C:\OLD.BIN, which the check for "old content" covers.
    EXPECT_EQ(p.pc.Read('A', "SRC.BIN"), p.data) << c.what;
  }
}

}  // namespace
}  // namespace services
