/*
 * Runs DosFileSystem against real temporary folders on the host and checks both the DOS error a
 * call returns and what is left on the disk. The fixture sets up a drive table with three drives,
 * a scripted answerer for critical errors and a clock the test sets by hand; the file system under
 * test borrows the first two by reference. Calls go in as DOS paths, and results are read back
 * through the find record, through the medium or straight from the host folder. Critical errors
 * are queued in the answerer, so a test loads its answers before the call and reads the recorded
 * errors after it. Fault rules count calls per drive, which makes the order and number of calls in
 * those tests part of what they check.
 */
#include "pc/dosfs/dos_file_system.h"

#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <fstream>
#include <random>

#include "harness/test_pc.h"
#include "pc/dosfs/dos_file.h"
#include "pc/drives/host_folder.h"

namespace pc {
namespace {

namespace fs = std::filesystem;
using harness::Bytes;
using harness::Config;
using harness::ReadHostFile;
using harness::TempDir;
using harness::WriteHostFile;

// A stand-in for the kernel's INT 24h: records each critical error and answers from a script
// (fail once the script is used up).
class ScriptedRaiser : public CriticalErrorRaiser {
 public:
  // The order matters: the error is recorded first, then the hook runs, and only then is an answer
  // taken. A hook can therefore insert a disk or lift write protection before a retry looks at the
  // drive again.
  CriticalAnswer Raise(const CriticalError& e) override {
    raised.push_back(e);
    if (before_answer) before_answer(e);
    if (answers.empty()) return CriticalAnswer::kFail;
    CriticalAnswer a = answers.front();
    answers.pop_front();
    return a;
  }

  // Grows over the whole test. Tests that check a count or index clear it first; others look only
  // at back().
  std::vector<CriticalError> raised;
  // Taken from the front, one per error. Once it is empty the answer is fail, so a test that loads
  // nothing sees the fail path and cannot loop on retries.
  std::deque<CriticalAnswer> answers;
  // May stay unset. It keeps running for later errors until the test replaces it or sets it to
  // null.
  std::function<void(const CriticalError&)> before_answer;
};

// Two stamps that differ only in time, so a test can tell when a stamp was taken. The 40 seconds
// are even because a DOS time field stores seconds in steps of two.
constexpr DosStamp kMorning = MakeDosStamp(1994, 3, 15, 9, 30, 0);
constexpr DosStamp kEvening = MakeDosStamp(1994, 3, 15, 21, 5, 40);

// Drives A: (a floppy holding a_), B: (an empty floppy drive) and C: (a hard disk on c_),
// with C: current.
class DosFsTest : public ::testing::Test {
 protected:
  // Configure returns an empty string on success and a message otherwise. The clock captures this
  // and reads now_ at each call, so assigning now_ moves DOS time at once. A new file system
  // starts on drive 0, hence the SelectDisk(2) that makes C: current.
  DosFsTest() {
    EXPECT_EQ(drives_.Configure('A', Config(DriveKind::kFloppy, a_.path())), "");
    EXPECT_EQ(drives_.Configure('B', Config(DriveKind::kFloppy)), "");
    EXPECT_EQ(drives_.Configure('C', Config(DriveKind::kHard, c_.path())), "");
    fs_ = std::make_unique<DosFileSystem>(drives_, raiser_, [this] { return now_; });
    fs_->SelectDisk(2);
  }

  // A failed open is reported but does not stop the test, so a caller that needs the file to go on
  // checks the pointer itself. A device name would also give a null file.
  std::shared_ptr<DosFile> OpenOk(std::string_view path, uint8_t mode) {
    DosResult<OpenTarget> r = fs_->Open(path, mode);
    EXPECT_TRUE(r.ok()) << path << ": " << r.status.code;
    return r.value.file;
  }
  // Replaces an existing file of that name with an empty one, which several tests use to start
  // afresh or to free the old file's room.
  std::shared_ptr<DosFile> CreateOk(std::string_view path, uint16_t attributes = 0) {
    DosResult<OpenTarget> r = fs_->Create(path, attributes);
    EXPECT_TRUE(r.ok()) << path << ": " << r.status.code;
    return r.value.file;
  }
  // Attributes are set after the close because closing a written file turns the archive bit on;
  // set earlier, a wanted value of 0 would not last. An empty text skips the write, since a write
  // of no bytes sets the file's length. On a drive with fault rules this costs one create, one
  // attribute call and, with text, one write.
  void MakeFile(std::string_view path, uint8_t attributes, std::string_view bytes = "") {
    std::shared_ptr<DosFile> f = CreateOk(path);
    if (!f) return;
    uint16_t done = 0;
    if (!bytes.empty()) {
      EXPECT_EQ(f->Write(Bytes(bytes), done), 0);
    }
    EXPECT_EQ(f->Close(), 0);
    EXPECT_TRUE(fs_->SetAttributes(path, attributes).ok()) << path;
  }

  // Every entry a search returns, or the error that ended it before the first.
  std::vector<std::string> FindAll(std::string_view pattern, uint8_t mask,
                                   uint16_t* error = nullptr) {
    std::vector<std::string> names;
    // Zeroed so that the buffer has known contents before the search fills it.
    uint8_t dta[kFindRecordBytes] = {};
    DosStatus s = fs_->FindFirst(pattern, mask, dta);
    // Holds the status of the first step only: 0 when something was found, even though the walk
    // later ends in "no more files".
    if (error != nullptr) *error = s.code;
    while (s.ok()) {
      // The found name sits at offset 1Eh of the record as zero-terminated text.
      names.emplace_back(reinterpret_cast<const char*>(dta + 0x1E));
      s = fs_->FindNext(dta);
      // A walk may end only in "no more files"; another error partway is reported here instead of
      // passing for a short listing.
      EXPECT_TRUE(s.ok() || s.code == dos_error::kNoMoreFiles);
    }
    return names;
  }

  // Members are destroyed in reverse order, so fs_ goes first, then the raiser and the drives it
  // refers to, and the folders last. Moving fs_ above them would leave it with dangling references
  // during teardown.
  TempDir a_, c_;
  DriveTable drives_{HostFolders()};
  ScriptedRaiser raiser_;
  // The time the file system's clock reports; tests assign it to move from one stamp to another.
  DosStamp now_ = kMorning;
  std::unique_ptr<DosFileSystem> fs_;
};

// Hidden, system and directory bits on an entry each need the same bit in the mask, while
// read-only and archive bits do not count. An entry with two such bits needs both: under mask 12h
// HIDDIR (hidden and directory) appears, but HIDSYS does not, because 04h is missing.
TEST_F(DosFsTest, FindTakesEntriesWithAtMostTheMaskedAttributes) {
  ASSERT_TRUE(fs_->MakeDirectory("\\D").ok());
  MakeFile("\\D\\PLAIN", 0);
  MakeFile("\\D\\RO", dos_attr::kReadOnly | dos_attr::kArchive);
  MakeFile("\\D\\HID", dos_attr::kHidden);
  MakeFile("\\D\\SYS", dos_attr::kSystem);
  MakeFile("\\D\\HIDSYS", dos_attr::kHidden | dos_attr::kSystem);
  ASSERT_TRUE(fs_->MakeDirectory("\\D\\SUBDIR").ok());
  ASSERT_TRUE(fs_->MakeDirectory("\\D\\HIDDIR").ok());
  // Setting only the hidden bit leaves the entry a directory, which the 10h cases below depend on.
  ASSERT_TRUE(fs_->SetAttributes("\\D\\HIDDIR", dos_attr::kHidden).ok());

  using V = std::vector<std::string>;
  // The names are listed in the order the search returns them: "." and ".." first, then by name.
  struct Case {
    uint8_t mask;
    V names;
  } cases[] = {
      {0x00, V{"PLAIN", "RO"}},
      {0x21, V{"PLAIN", "RO"}},  // read-only and archive bits of the mask change nothing
      {0x02, V{"HID", "PLAIN", "RO"}},
      {0x04, V{"PLAIN", "RO", "SYS"}},
      {0x06, V{"HID", "HIDSYS", "PLAIN", "RO", "SYS"}},
      {0x10, V{".", "..", "PLAIN", "RO", "SUBDIR"}},
      {0x12, V{".", "..", "HID", "HIDDIR", "PLAIN", "RO", "SUBDIR"}},
      {0x16, V{".", "..", "HID", "HIDDIR", "HIDSYS", "PLAIN", "RO", "SUBDIR", "SYS"}},
      {0x08, V{}},  // volume label only: there is none
  };
  for (const Case& c : cases) EXPECT_EQ(FindAll("\\D\\*.*", c.mask), c.names) << int{c.mask};
  EXPECT_EQ(FindAll("\\D\\HIDDIR", 0x10), V{});  // a hidden directory needs 02h too
  EXPECT_EQ(FindAll("\\D\\SUBDIR", 0x00), V{});  // a directory needs 10h
  EXPECT_EQ(FindAll("\\D\\SUBDIR", 0x10), V{"SUBDIR"});
  // Only D lies in the root, since the other files were made below it.
  EXPECT_EQ(FindAll("\\*.*", 0x16), V{"D"});  // the root has no "." and ".."
}

TEST_F(DosFsTest, FindMatchesPatternsPartByPart) {
  ASSERT_TRUE(fs_->MakeDirectory("\\W").ok());
  // Made out of order on purpose: the expected lists below are sorted by name, so they also check
  // the order of the walk.
  for (std::string_view name : {"FILE.TXT", "FILE1.TXT", "FILE", "X.BA", "X.BAT", "READ.ME"}) {
    MakeFile("\\W\\" + std::string(name), 0);
  }
  using V = std::vector<std::string>;
  // The error is that of the first step: 18 when the directory exists but nothing matches, 3 when
  // the directory or drive does not exist or a file stands where a directory is needed. The root
  // itself, "C:\", names no entry and so gives 18.
  struct Case {
    std::string_view pattern;
    V names;
    uint16_t error;
  } cases[] = {
      {"\\W\\*", V{"FILE"}, 0},  // no dot: blank extension only
      {"\\W\\*.*", V{"FILE", "FILE.TXT", "FILE1.TXT", "READ.ME", "X.BA", "X.BAT"}, 0},
      {"\\W\\FILE?.TXT", V{"FILE.TXT", "FILE1.TXT"}, 0},
      {"\\W\\*.BA?", V{"X.BA", "X.BAT"}, 0},
      {"\\W\\F*X.TXT", V{"FILE.TXT", "FILE1.TXT"}, 0},  // after '*' the part is ignored
      {"\\W\\file.", V{"FILE"}, 0},
      {"\\W\\NOPE.*", V{}, 18},
      {"\\W\\NOPE", V{}, 18},
      {"C:\\", V{}, 18},
      {"\\NOPE\\*.*", V{}, 3},
      {"\\W\\FILE.TXT\\*.*", V{}, 3},
      {"D:*.*", V{}, 3},
  };
  for (const Case& c : cases) {
    // Cleared for each pattern so that one case's code cannot pass for the next one's.
    uint16_t error = 0;
    EXPECT_EQ(FindAll(c.pattern, 0, &error), c.names) << c.pattern;
    EXPECT_EQ(error, c.error) << c.pattern;
  }
}

TEST_F(DosFsTest, FindFillsTheFortyThreeByteRecord) {
  now_ = kEvening;
  MakeFile("\\QVMAIN.EXE", dos_attr::kHidden | dos_attr::kArchive, std::string(1234, 'x'));
  uint8_t dta[kFindRecordBytes];
  // Filled with a non-zero byte so that a field or name terminator the search fails to write shows
  // up as CCh.
  std::memset(dta, 0xCC, sizeof dta);
  // Mask 27h allows read-only, hidden, system and archive; the file is hidden, so 02h is the bit
  // it depends on. The mask comes back unchanged at offset 0Ch.
  ASSERT_TRUE(fs_->FindFirst("C:\\QV*.EXE", 0x27, dta).ok());
  EXPECT_EQ(dta[0x00], 3);  // drive C: as 1 = A
  // The pattern is kept as 8 plus 3 characters with no dot, the star widened to question marks:
  // "QV" and six of them, then "EXE", makes 11.
  EXPECT_EQ(std::string(reinterpret_cast<char*>(dta + 0x01), 11), "QV??????EXE");
  EXPECT_EQ(dta[0x0C], 0x27);
  EXPECT_EQ(dta[0x15], dos_attr::kHidden | dos_attr::kArchive);
  EXPECT_EQ(dta[0x16] | dta[0x17] << 8, kEvening.time);
  EXPECT_EQ(dta[0x18] | dta[0x19] << 8, kEvening.date);
  // The size is stored low byte first: 1234 is 04D2h, so the four bytes are D2h, 04h, 0, 0.
  EXPECT_EQ(dta[0x1A] | dta[0x1B] << 8 | dta[0x1C] << 16 | dta[0x1D] << 24, 1234);
  EXPECT_STREQ(reinterpret_cast<char*>(dta + 0x1E), "QVMAIN.EXE");
  EXPECT_EQ(fs_->FindNext(dta).code, dos_error::kNoMoreFiles);
  // A finished search stays finished: a further step gives the same answer rather than starting
  // over.
  EXPECT_EQ(fs_->FindNext(dta).code, dos_error::kNoMoreFiles);

  // A buffer that no FindFirst filled must end the search cleanly instead of being read as a
  // position in some directory.
  uint8_t garbage[kFindRecordBytes];
  std::memset(garbage, 0x5A, sizeof garbage);
  EXPECT_EQ(fs_->FindNext(garbage).code, dos_error::kNoMoreFiles);
}

// Two searches over the same directory take turns, each continuing from its own buffer. If the
// position were kept in one place per program or per directory, the second FindFirst would disturb
// the first and the order A1 B1 A2 B2 A3 would break.
TEST_F(DosFsTest, SearchStateLivesInTheDta) {
  for (std::string_view name : {"A1", "A2", "A3", "B1", "B2"}) MakeFile(name, 0);
  uint8_t first[kFindRecordBytes], second[kFindRecordBytes];
  ASSERT_TRUE(fs_->FindFirst("A*", 0, first).ok());
  ASSERT_TRUE(fs_->FindFirst("B*", 0, second).ok());
  std::string seen = reinterpret_cast<char*>(first + 0x1E);
  seen += reinterpret_cast<char*>(second + 0x1E);
  ASSERT_TRUE(fs_->FindNext(first).ok());
  seen += reinterpret_cast<char*>(first + 0x1E);
  ASSERT_TRUE(fs_->FindNext(second).ok());
  seen += reinterpret_cast<char*>(second + 0x1E);
  ASSERT_TRUE(fs_->FindNext(first).ok());
  seen += reinterpret_cast<char*>(first + 0x1E);
  EXPECT_EQ(seen, "A1B1A2B2A3");
  EXPECT_EQ(fs_->FindNext(second).code, dos_error::kNoMoreFiles);
}

// The name the next step of a search finds, or "" once it has no more.
std::string Next(DosFileSystem& fs, uint8_t* dta) {
  // The pointer has lost the array's length, so the span is rebuilt with the record size; the
  // caller's buffer must be at least that long.
  DosStatus s = fs.FindNext(std::span<uint8_t>(dta, kFindRecordBytes));
  EXPECT_TRUE(s.ok() || s.code == dos_error::kNoMoreFiles) << s.code;
  return s.ok() ? std::string(reinterpret_cast<const char*>(dta + 0x1E)) : "";
}

// Searches with mask 10h, so directories and, below the root, "." and ".." are found along with
// plain files. Returns an empty string when nothing matches, as Next does at the end of a walk.
std::string First(DosFileSystem& fs, std::string_view pattern, uint8_t* dta) {
  DosStatus s = fs.FindFirst(pattern, 0x10, std::span<uint8_t>(dta, kFindRecordBytes));
  EXPECT_TRUE(s.ok() || s.code == dos_error::kNoMoreFiles) << pattern << ": " << s.code;
  return s.ok() ? std::string(reinterpret_cast<const char*>(dta + 0x1E)) : "";
}

TEST_F(DosFsTest, InterleavedSearchesEachWalkTheirDirectoryOnce) {
  ASSERT_TRUE(fs_->MakeDirectory("\\D").ok());
  for (std::string_view name : {"\\D\\A1", "\\D\\A2", "\\D\\B1", "\\A", "\\B"}) MakeFile(name, 0);
  // Two searches of C:\D (one of them a narrower pattern) and one of the root, a step each in
  // turn, as a program that walks a tree with several DTAs does.
  uint8_t all[kFindRecordBytes], some[kFindRecordBytes], root[kFindRecordBytes];
  std::vector<std::string> seen_all = {First(*fs_, "\\D\\*.*", all)};
  std::vector<std::string> seen_some = {First(*fs_, "\\D\\A*", some)};
  std::vector<std::string> seen_root = {First(*fs_, "\\*.*", root)};
  // Six steps after the first give seven results per search. The longest walk has five entries, so
  // each search is also stepped past its end and must go on answering with nothing while the
  // others continue.
  for (int step = 0; step < 6; ++step) {
    seen_all.push_back(Next(*fs_, all));
    seen_some.push_back(Next(*fs_, some));
    seen_root.push_back(Next(*fs_, root));
  }
  using V = std::vector<std::string>;
  EXPECT_EQ(seen_all, (V{".", "..", "A1", "A2", "B1", "", ""}));
  EXPECT_EQ(seen_some, (V{"A1", "A2", "", "", "", "", ""}));
  EXPECT_EQ(seen_root, (V{"A", "B", "D", "", "", "", ""}));
}

// The walk starts over B, D, F, H, J. After B come the new A and the removal of D, so F is next;
// after F is deleted and G made, G is next, then H and J. Deleting the entry found last must not
// lose the place in the listing.
TEST_F(DosFsTest, ChangesBetweenStepsShowNothingTwiceAndSkipNothingThatStayed) {
  for (std::string_view name : {"B", "D", "F", "H", "J"}) MakeFile(name, 0);
  uint8_t dta[kFindRecordBytes];
  std::vector<std::string> seen = {First(*fs_, "*.*", dta)};  // B
  MakeFile("A", 0);                                           // behind the search: not shown
  ASSERT_TRUE(fs_->Delete("D").ok());  // ahead of it: gone before it is reached
  seen.push_back(Next(*fs_, dta));     // F
  ASSERT_TRUE(fs_->Delete("F").ok());  // the entry found last
  MakeFile("G", 0);                    // ahead of it: shown
  seen.push_back(Next(*fs_, dta));     // G
  // Opened for writing only, at position 0 of an empty file, so six bytes make its length six.
  std::shared_ptr<DosFile> grown = OpenOk("J", 1);
  uint16_t done = 0;
  EXPECT_EQ(grown->Write(Bytes("longer"), done), 0);
  EXPECT_EQ(grown->Close(), 0);
  for (std::string name = Next(*fs_, dta); !name.empty(); name = Next(*fs_, dta)) {
    seen.push_back(name);
    uint32_t size = 0;
    // Offset 1Ah is not a multiple of four, so the size is copied out rather than read through a
    // cast pointer.
    std::memcpy(&size, dta + 0x1A, sizeof size);
    if (name == "J") {
      EXPECT_EQ(size, 6u);  // the size as it is now
    }
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"B", "F", "G", "H", "J"}));

  // Another program's changes on the host are there for the next search.
  WriteHostFile(c_.path() / "K", "k");
  // Removed behind the file system's back, so the next search has to notice the change in the
  // folder by itself.
  fs::remove(c_.path() / "B");
  EXPECT_EQ(FindAll("*.*", 0), (std::vector<std::string>{"A", "G", "H", "J", "K"}));
}

// An unfinished search belongs to the directory itself and not to its path, so a rename does not
// end it, while removal does, even if a directory of the same name is made afterwards.
TEST_F(DosFsTest, ASearchFollowsItsDirectoryThroughARenameAndEndsWithItsRemoval) {
  ASSERT_TRUE(fs_->MakeDirectory("\\OLD").ok());
  for (std::string_view name : {"\\OLD\\X1", "\\OLD\\X2", "\\OLD\\X3"}) MakeFile(name, 0);
  uint8_t dta[kFindRecordBytes];
  EXPECT_EQ(First(*fs_, "\\OLD\\X*", dta), "X1");
  ASSERT_TRUE(fs_->Rename("\\OLD", "\\NEW").ok());
  // A new directory of the old name is another directory: the search stays in its own.
  ASSERT_TRUE(fs_->MakeDirectory("\\OLD").ok());
  // X0 sorts before the entries still to come and X9 after them. If the search looked its
  // directory up by the old path, X9 would turn up after X3.
  MakeFile("\\OLD\\X0", 0);
  MakeFile("\\OLD\\X9", 0);
  EXPECT_EQ(Next(*fs_, dta), "X2");
  EXPECT_EQ(Next(*fs_, dta), "X3");
  EXPECT_EQ(Next(*fs_, dta), "");

  ASSERT_TRUE(fs_->MakeDirectory("\\GONE").ok());
  EXPECT_EQ(First(*fs_, "\\GONE\\*.*", dta), ".");
  ASSERT_TRUE(fs_->RemoveDirectory("\\GONE").ok());
  ASSERT_TRUE(fs_->MakeDirectory("\\GONE").ok());
  // The new directory has a ".." that would come next if the search had moved over to it.
  EXPECT_EQ(Next(*fs_, dta), "");
}

TEST_F(DosFsTest, AFileLeftOpenGetsItsStampAndArchiveBitWhenTheMachineGoesAway) {
  // Covers both orders of destruction: the file dropped while its file system is alive, and the
  // file system replaced while the file is still held. Either way the pending stamp and archive
  // bit have to reach the disk without a Close.
  for (bool file_outlives_file_system : {false, true}) {
    SCOPED_TRACE(file_outlives_file_system);
    now_ = kMorning;
    MakeFile("OPEN.TXT", 0, "x");  // archive cleared
    now_ = kEvening;
    std::shared_ptr<DosFile> file = OpenOk("OPEN.TXT", 1);
    uint16_t done = 0;
    EXPECT_EQ(file->Write(Bytes("written"), done), 0);
    if (!file_outlives_file_system) file.reset();
    // The new file system is built before the assignment destroys the old one, so for a moment
    // both exist over the same drive table. In the second round this is where the file system goes
    // before its open file.
    fs_ = std::make_unique<DosFileSystem>(drives_, raiser_, [this] { return now_; });
    fs_->SelectDisk(2);
    // Does nothing in the first round, where the file is already gone; in the second it destroys a
    // file whose file system no longer exists.
    file.reset();
    EXPECT_EQ(ReadHostFile(c_.path() / "OPEN.TXT"), "written");
    // Asks the medium directly, so the stamp is checked without passing through the new file
    // system.
    MediumResult<DirEntry> entry = drives_.Find(2)->medium()->Stat({*ParseDosName("OPEN.TXT")});
    EXPECT_EQ(entry.value.stamp, kEvening);
    EXPECT_EQ(entry.value.attributes, dos_attr::kArchive);
  }
}

TEST_F(DosFsTest, DevicesAreFoundInAnyDirectory) {
  uint8_t dta[kFindRecordBytes] = {};
  // The directory does not exist and the extension is ignored: the device name alone decides, and
  // the record gives it back as plain "NUL".
  ASSERT_TRUE(fs_->FindFirst("C:\\NOWHERE\\NUL.TXT", 0, dta).ok());
  EXPECT_EQ(dta[0x15], dos_attr::kDevice);
  EXPECT_STREQ(reinterpret_cast<char*>(dta + 0x1E), "NUL");
  EXPECT_EQ(dta[0x1A], 0);
  EXPECT_EQ(fs_->FindNext(dta).code, dos_error::kNoMoreFiles);
  EXPECT_EQ(fs_->FindFirst("B:CON", 0, dta).code, 0);  // no disk access: no critical error
  EXPECT_TRUE(raiser_.raised.empty());
  // A search for the volume label only does not take devices.
  EXPECT_EQ(fs_->FindFirst("CON", dos_attr::kVolume, dta).code, dos_error::kNoMoreFiles);
}

// With no answers loaded each call fails its critical error and returns the error of the step it
// was at: 3 for calls that take a path, 15 for those that take a drive number. Drive number 2
// means B: in those two calls, while the recorded error counts from 0, so it shows drive 1.
TEST_F(DosFsTest, EmptyFloppyDriveRaisesNotReadyAndFailReturnsTheStepError) {
  struct Case {
    std::string_view what;
    std::function<DosStatus(DosFileSystem&)> call;
    uint16_t returned;
  } cases[] = {
      {"open", [](DosFileSystem& f) { return f.Open("B:FILE", 0).status; }, 3},
      {"create", [](DosFileSystem& f) { return f.Create("B:FILE", 0).status; }, 3},
      {"mkdir", [](DosFileSystem& f) { return f.MakeDirectory("B:\\DIR"); }, 3},
      {"rmdir", [](DosFileSystem& f) { return f.RemoveDirectory("B:\\DIR"); }, 3},
      {"chdir", [](DosFileSystem& f) { return f.ChangeDirectory("B:\\DIR"); }, 3},
      {"delete", [](DosFileSystem& f) { return f.Delete("B:FILE"); }, 3},
      {"rename", [](DosFileSystem& f) { return f.Rename("B:A", "B:B"); }, 3},
      {"attr", [](DosFileSystem& f) { return f.GetAttributes("B:FILE").status; }, 3},
      {"find",
       [](DosFileSystem& f) {
         uint8_t dta[kFindRecordBytes];
         return f.FindFirst("B:*.*", 0, dta);
       },
       3},
      {"free", [](DosFileSystem& f) { return f.FreeSpace(2).status; }, 15},
      {"cwd", [](DosFileSystem& f) { return f.CurrentDirectory(2).status; }, 15},
  };
  for (const Case& c : cases) {
    raiser_.raised.clear();
    EXPECT_EQ(c.call(*fs_), DosStatus::CriticalFail(c.returned)) << c.what;
    // Exactly one error per call: a call that went on after the fail answer would raise a second
    // one.
    ASSERT_EQ(raiser_.raised.size(), 1u) << c.what;
    const CriticalError& e = raiser_.raised[0];
    EXPECT_EQ(e.drive, 1) << c.what;
    EXPECT_EQ(e.code, device_error::kNotReady) << c.what;
    EXPECT_FALSE(e.write) << c.what;
    EXPECT_FALSE(e.allow_ignore) << c.what;
    EXPECT_TRUE(e.allow_retry && e.allow_fail) << c.what;
  }
  raiser_.raised.clear();
  // The result is the number of drive letters, 5, although only three drives are configured.
  EXPECT_EQ(fs_->SelectDisk(1), 5);
  EXPECT_EQ(fs_->current_drive(), 1);  // an empty drive can be selected
  EXPECT_TRUE(raiser_.raised.empty());
}

TEST_F(DosFsTest, RetryAfterTheDiskIsInserted) {
  TempDir disk;
  WriteHostFile(disk.path() / "SETUP.DAT", "data");
  // Two retries for two errors: the first finds the drive still empty, and the disk goes in during
  // the second, so the third look succeeds. A third error would be answered with fail.
  raiser_.answers = {CriticalAnswer::kRetry, CriticalAnswer::kRetry};
  int asked = 0;
  raiser_.before_answer = [&](const CriticalError&) {
    if (++asked == 2) {
      EXPECT_EQ(drives_.Insert('B', disk.path(), false), "");
    }
  };
  std::shared_ptr<DosFile> file = OpenOk("B:SETUP.DAT", 0);
  EXPECT_EQ(asked, 2);
  ASSERT_NE(file, nullptr);
  uint8_t buf[8] = {};
  uint16_t done = 0;
  EXPECT_EQ(file->Read(buf, done), 0);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), done), "data");
}

// Calls that change a directory fail with step error 5, while a write through an open file returns
// the critical failure itself and also allows ignore. The failed calls must leave the folder as it
// was.
TEST_F(DosFsTest, WriteProtectedMediumRaisesOnEveryWrite) {
  WriteHostFile(a_.path() / "OLD.TXT", "old");
  drives_.Find(0)->set_write_protected(true);

  EXPECT_EQ(fs_->Create("A:NEW.TXT", 0).status, DosStatus::CriticalFail(5));
  ASSERT_EQ(raiser_.raised.size(), 1u);
  EXPECT_EQ(raiser_.raised[0].code, device_error::kWriteProtect);
  EXPECT_TRUE(raiser_.raised[0].write);
  EXPECT_EQ(raiser_.raised[0].area, 2);  // the root directory
  EXPECT_FALSE(fs::exists(a_.path() / "NEW.TXT"));
  EXPECT_EQ(fs_->Delete("A:OLD.TXT"), DosStatus::CriticalFail(5));
  EXPECT_EQ(fs_->MakeDirectory("A:DIR"), DosStatus::CriticalFail(5));
  EXPECT_EQ(fs_->Rename("A:OLD.TXT", "A:NEW.TXT"), DosStatus::CriticalFail(5));
  EXPECT_EQ(fs_->SetAttributes("A:OLD.TXT", 0), DosStatus::CriticalFail(5));
  EXPECT_TRUE(fs_->GetAttributes("A:OLD.TXT").ok());  // reading is fine

  // Opening for writing needs no disk write; writing does, on the data area, and may be
  // ignored.
  std::shared_ptr<DosFile> file = OpenOk("A:OLD.TXT", 2);
  raiser_.raised.clear();
  // Starts at a value the call cannot leave by accident, so the 0 below proves that a failed write
  // resets the count.
  uint16_t done = 9;
  EXPECT_EQ(file->Write(Bytes("new"), done), dos_error::kFailOnInt24);
  EXPECT_EQ(done, 0);
  EXPECT_EQ(raiser_.raised.at(0).area, 3);
  EXPECT_TRUE(raiser_.raised.at(0).allow_ignore);
  // Ignoring reports three bytes written and moves the file position by three, though nothing
  // reaches the disk.
  raiser_.answers = {CriticalAnswer::kIgnore};
  EXPECT_EQ(file->Write(Bytes("new"), done), 0);
  EXPECT_EQ(done, 3);  // as if written
  EXPECT_EQ(ReadHostFile(a_.path() / "OLD.TXT"), "old");
  raiser_.answers = {CriticalAnswer::kRetry};
  // Lifts the protection while the error is being answered, so the retry finds the disk writable
  // and the same write goes through.
  raiser_.before_answer = [&](const CriticalError&) {
    drives_.Find(0)->set_write_protected(false);
  };
  EXPECT_EQ(file->Write(Bytes("NEW"), done), 0);
  EXPECT_EQ(file->Close(), 0);
  // The failed write left the position at 0 and the ignored one moved it to 3, so "NEW" lands
  // after "old". Had the ignored write not moved it, "NEW" would have replaced "old".
  EXPECT_EQ(ReadHostFile(a_.path() / "OLD.TXT"), "oldNEW");
}

TEST_F(DosFsTest, InjectedDeviceErrorOnTheNthWriteObeysEachAnswer) {
  struct Case {
    CriticalAnswer answer;
    uint16_t error;
    std::string_view content;
  } cases[] = {
      {CriticalAnswer::kRetry, 0, "onetwothree"},
      {CriticalAnswer::kIgnore, 0, "onetwothree"},
      {CriticalAnswer::kFail, dos_error::kFailOnInt24, "onethree"},
  };
  // The write count runs on across the rounds, with three writes in each, so numbers 2, 5 and 8
  // are the second write of rounds one, two and three. A retry is not counted as a new write;
  // otherwise the later faults would hit the wrong call.
  ASSERT_EQ(drives_.AddFault("C:write:2:device=10"), "");
  ASSERT_EQ(drives_.AddFault("C:write:5:device=10"), "");
  ASSERT_EQ(drives_.AddFault("C:write:8:device=10"), "");
  for (const Case& c : cases) {
    raiser_.raised.clear();
    raiser_.answers = {c.answer};
    // Creating the file again empties it, so each round's content stands alone.
    std::shared_ptr<DosFile> file = CreateOk("LOG.TXT");
    uint16_t done = 0;
    EXPECT_EQ(file->Write(Bytes("one"), done), 0);
    EXPECT_EQ(file->Write(Bytes("two"), done), c.error);
    EXPECT_EQ(file->Write(Bytes("three"), done), 0);
    EXPECT_EQ(file->Close(), 0);
    ASSERT_EQ(raiser_.raised.size(), 1u);
    EXPECT_EQ(raiser_.raised[0].code, device_error::kWriteFault);
    EXPECT_TRUE(raiser_.raised[0].write);
    EXPECT_TRUE(raiser_.raised[0].allow_ignore);
    // After an injected fault, ignore still lets the data through, unlike ignore on a protected
    // disk. Fail drops "two" without moving the position, so "three" follows "one" directly.
    EXPECT_EQ(ReadHostFile(c_.path() / "LOG.TXT"), c.content);
  }
}

TEST_F(DosFsTest, InjectedCallErrorsAndDeviceErrorsByName) {
  // An error rule makes the call return that DOS error directly, without INT 24h; a device rule
  // goes through the critical error handler. Both apply only to the named drive, kind of call and
  // file name, so making the two files below does not set them off.
  ASSERT_EQ(drives_.AddFault("C:open:QVPROF:error=5"), "");
  ASSERT_EQ(drives_.AddFault("C:delete:*.TMP:device=2"), "");
  MakeFile("QVPROF", 0);
  MakeFile("X.TMP", 0);
  EXPECT_EQ(fs_->Open("QVPROF", 0).status, DosStatus::Error(5));
  EXPECT_EQ(fs_->Open("A:QVPROF", 0).status, DosStatus::Error(2));  // another drive
  EXPECT_TRUE(fs_->Create("QVPROF", 0).ok());                       // another call
  // The fail answer turns the device error into the step error 3 of a delete.
  EXPECT_EQ(fs_->Delete("X.TMP"), DosStatus::CriticalFail(3));
  EXPECT_EQ(raiser_.raised.back().code, device_error::kNotReady);
  EXPECT_TRUE(fs_->GetAttributes("X.TMP").ok());
}

// Calls on C: number as follows: create, write and attributes are 1 to 3, the two opens 4 and 5,
// the two searches 6 and 7, the read 8 and the last open 9. Closing a file, stepping a search and
// retrying an open add nothing, so the final count of 9 checks the counting too.
TEST_F(DosFsTest, InjectedFaultsByCallNumberAndAnEjectAtACall) {
  MakeFile("A.DAT", 0, "abc");  // one create, one write, one attr
  ASSERT_EQ(drives_.AddFault("C:open:2:device=11"), "");
  ASSERT_EQ(drives_.AddFault("C:find:1:error=5"), "");
  ASSERT_EQ(drives_.AddFault("C:eject-at=8"), "");
  std::shared_ptr<DosFile> first = OpenOk("A.DAT", 0);
  first->Close();
  // The second open meets a device error once: the retry goes through.
  raiser_.answers = {CriticalAnswer::kRetry};
  std::shared_ptr<DosFile> second = OpenOk("A.DAT", 0);
  EXPECT_EQ(raiser_.raised.size(), 1u);
  uint16_t error = 0;
  // The search fault is tied to call number 1 of its kind, so the second search below runs
  // normally.
  EXPECT_TRUE(FindAll("*.*", 0, &error).empty());
  EXPECT_EQ(error, 5);
  EXPECT_EQ(FindAll("*.*", 0), (std::vector<std::string>{"A.DAT"}));
  // Call 8 on C: is this read: the hard disk's medium is gone, the drive not ready.
  uint8_t buf[3];
  uint16_t done = 0;
  EXPECT_EQ(second->Read(buf, done), 83);
  EXPECT_EQ(raiser_.raised.back().code, device_error::kNotReady);
  EXPECT_EQ(fs_->Open("A.DAT", 0).status, DosStatus::CriticalFail(3));
  EXPECT_EQ(drives_.Find(2)->faults().calls(), 9u);
}

// The upper digit of the mode is the sharing mode and the lower one the access. The first open
// reads and denies writing, so 41h is refused for its write access, and 12h because it would shut
// out a reader that is already there. A refused compatibility open goes through INT 24h; the other
// modes get the plain error.
TEST_F(DosFsTest, SharingModesDecideSecondOpens) {
  MakeFile("DATA.DBF", 0, "records");
  std::shared_ptr<DosFile> first = OpenOk("DATA.DBF", 0x20);  // read, deny write
  struct Case {
    uint8_t mode;
    DosStatus status;
  } cases[] = {
      {0x40, DosStatus::Ok()},              // read, deny none: reads are allowed
      {0x20, DosStatus::Ok()},              // read, deny write
      {0x41, DosStatus::Error(32)},         // write, deny none: no INT 24h
      {0x12, DosStatus::Error(32)},         // deny all
      {0x01, DosStatus::CriticalFail(32)},  // compatibility: through INT 24h
  };
  for (const Case& c : cases) {
    raiser_.raised.clear();
    DosResult<OpenTarget> second = fs_->Open("DATA.DBF", c.mode);
    EXPECT_EQ(second.status, c.status) << int{c.mode};
    // Code 83 marks a failure that passed through INT 24h, so only those cases may have recorded
    // an error.
    EXPECT_EQ(raiser_.raised.size(), c.status.code == 83 ? 1u : 0u) << int{c.mode};
    // Closed before the next case, so each mode is tested against the first open alone.
    if (second.ok()) second.value.file->Close();
  }
  // The handler sees general failure in DI and the sharing violation in 59h.
  ASSERT_EQ(fs_->Create("DATA.DBF", 0).status, DosStatus::CriticalFail(32));
  EXPECT_EQ(raiser_.raised.back().code, device_error::kGeneralFailure);
  EXPECT_EQ(raiser_.raised.back().extended, 32);
  EXPECT_EQ(first->Close(), 0);
  EXPECT_TRUE(fs_->Open("DATA.DBF", 0x01).ok());

  // A lock rule yields error 33 instead of 32 and follows the same split: a plain error for mode
  // 40h, a critical error for compatibility mode. It names open calls, so creating the file
  // afterwards is not affected.
  ASSERT_EQ(drives_.AddFault("C:open:QVUSERS.DBF:lock"), "");
  MakeFile("QVUSERS.DBF", 0);
  EXPECT_EQ(fs_->Open("QVUSERS.DBF", 0x40).status, DosStatus::Error(33));
  EXPECT_EQ(fs_->Open("QVUSERS.DBF", 0x00).status, DosStatus::CriticalFail(33));
  EXPECT_EQ(raiser_.raised.back().extended, 33);
}

// An open file keeps its position while its disk is out: after "abc" is read and the same folder
// put back, the retried read goes on with "def". With another folder in the drive the file must
// not read from it, and the error says so.
TEST_F(DosFsTest, OpenFilesFollowTheirDiskThroughMediaChanges) {
  TempDir other;
  WriteHostFile(a_.path() / "BOOK.TXT", "abcdef");
  std::shared_ptr<DosFile> file = OpenOk("A:BOOK.TXT", 0);
  uint8_t buf[3];
  uint16_t done = 0;
  ASSERT_EQ(file->Read(buf, done), 0);

  ASSERT_EQ(drives_.Eject('A'), "");
  raiser_.answers = {CriticalAnswer::kRetry};
  raiser_.before_answer = [&](const CriticalError&) { drives_.Insert('A', a_.path(), false); };
  EXPECT_EQ(file->Read(buf, done), 0);
  EXPECT_EQ(raiser_.raised.back().code, device_error::kNotReady);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), done), "def");

  // Without this the hook would put the original disk back at the next error and hide the
  // wrong-disk case.
  raiser_.before_answer = nullptr;
  ASSERT_EQ(drives_.Insert('A', other.path(), false), "");
  uint32_t pos = 0;
  // Seeking from the start needs no disk, so it succeeds even with the wrong one in the drive.
  EXPECT_EQ(file->Seek(0, 0, pos), 0);
  EXPECT_EQ(file->Read(buf, done), dos_error::kFailOnInt24);
  EXPECT_EQ(raiser_.raised.back().extended, 34);  // invalid disk change
}

// The room runs 1000, then 400 after the first write. The next 600 bytes do not fit and none are
// written, not even the 400 that would, which the following write of exactly 400 proves.
TEST_F(DosFsTest, WritesThatDoNotFitWriteNothing) {
  ASSERT_EQ(drives_.AddFault("C:full-after=1000"), "");
  EXPECT_EQ(fs_->FreeSpace(0).value.free_clusters, 0);  // 1000 bytes: not one 2 KB cluster
  std::shared_ptr<DosFile> file = CreateOk("BIG.DAT");
  std::string chunk(600, 'x');
  uint16_t done = 0;
  EXPECT_EQ(file->Write(Bytes(chunk), done), 0);
  EXPECT_EQ(done, 600);
  EXPECT_EQ(file->Write(Bytes(chunk), done), 0);
  EXPECT_EQ(done, 0);  // no error, fewer bytes than asked
  EXPECT_EQ(file->Write(Bytes(std::string(400, 'y')), done), 0);
  EXPECT_EQ(done, 400);
  uint32_t pos = 0;
  // A write of no bytes sets the length to the current position. At 1200 that would mean growing a
  // full disk's file by 200 bytes, so it is refused; at 10 it only shrinks the file.
  EXPECT_EQ(file->Seek(0, 1200, pos), 0);
  EXPECT_EQ(file->Write({}, done), dos_error::kAccessDenied);  // cannot extend either
  EXPECT_EQ(file->Seek(0, 10, pos), 0);
  EXPECT_EQ(file->Write({}, done), 0);  // cutting is always possible
  EXPECT_EQ(file->Close(), 0);
  EXPECT_EQ(fs::file_size(c_.path() / "BIG.DAT"), 10u);
}

TEST_F(DosFsTest, FilesThatAreDeletedCutOrMadeAnewGiveTheirRoomBack) {
  MakeFile("OLD.DAT", 0, std::string(300, 'o'));  // there before the disk filled up
  ASSERT_EQ(drives_.AddFault("C:full-after=5000"), "");
  // Read afresh at each use, so every check sees the room after the call just made.
  const auto left = [&] { return drives_.Find(2)->faults().bytes_left(); };
  MakeFile("NEW.DAT", 0, std::string(5000, 'n'));
  EXPECT_EQ(left(), 0u);
  ASSERT_TRUE(fs_->Delete("OLD.DAT").ok());
  EXPECT_EQ(left(), 300u);
  std::shared_ptr<DosFile> file = OpenOk("NEW.DAT", 2);
  uint32_t pos = 0;
  uint16_t done = 0;
  // Cutting from 5000 to 100 bytes frees 4900, which with the 300 from OLD.DAT makes 5200;
  // emptying the file below adds the last 100. The total may pass the configured 5000 because
  // OLD.DAT was on the disk before the limit was set.
  EXPECT_EQ(file->Seek(0, 100, pos), 0);
  EXPECT_EQ(file->Write({}, done), 0);  // cut to 100 bytes
  EXPECT_EQ(file->Close(), 0);
  EXPECT_EQ(left(), 5200u);
  CreateOk("NEW.DAT")->Close();  // made anew: empty
  EXPECT_EQ(left(), 5300u);
  ASSERT_TRUE(fs_->MakeDirectory("SUB").ok());  // a directory takes a cluster
  EXPECT_LT(left(), 5300u);
  ASSERT_TRUE(fs_->RemoveDirectory("SUB").ok());
  EXPECT_EQ(left(), 5300u);
}

// Only a file that was written is stamped and marked on close; one opened for reading keeps its
// stamp and attributes, even though the clock has moved on.
TEST_F(DosFsTest, CloseStampsWrittenFilesAndSetsTheirArchiveBit) {
  MakeFile("KEEP.TXT", 0, "x");  // archive cleared
  MakeFile("LOG.TXT", 0, "x");
  now_ = kEvening;

  std::shared_ptr<DosFile> reader = OpenOk("KEEP.TXT", 0);
  uint16_t time = 0, date = 0;
  EXPECT_EQ(reader->GetStamp(time, date), 0);
  EXPECT_EQ(time, kMorning.time);
  EXPECT_EQ(reader->Close(), 0);
  EXPECT_EQ(fs_->GetAttributes("KEEP.TXT").value, 0);

  std::shared_ptr<DosFile> writer = OpenOk("LOG.TXT", 1);
  uint16_t done = 0;
  EXPECT_EQ(writer->Write(Bytes("more"), done), 0);
  EXPECT_EQ(writer->Close(), 0);
  EXPECT_EQ(fs_->GetAttributes("LOG.TXT").value, dos_attr::kArchive);
  EXPECT_EQ(fs_->drives().Find(2)->medium()->Stat({*ParseDosName("LOG.TXT")}).value.stamp,
            kEvening);

  // A stamp set with 5701h is the one that stays, written before or after it.
  std::shared_ptr<DosFile> copy = CreateOk("COPY.TXT");
  EXPECT_EQ(copy->Write(Bytes("a"), done), 0);
  // Set between two writes while the clock says evening, so neither the earlier nor the later
  // write may make the close replace the morning stamp.
  EXPECT_EQ(copy->SetStamp(kMorning.time, kMorning.date), 0);
  EXPECT_EQ(copy->Write(Bytes("b"), done), 0);
  EXPECT_EQ(copy->Close(), 0);
  EXPECT_EQ(fs_->drives().Find(2)->medium()->Stat({*ParseDosName("COPY.TXT")}).value.stamp,
            kMorning);
}

// Does without the fixture because it needs two machines in turn on one folder. What DOS stores
// about a file, including attributes, has to be found again by a drive table that has never seen
// it.
TEST(DosFsRestart, AttributesAndStampsSurviveARestartOnTheSameFolder) {
  TempDir c;
  ScriptedRaiser raiser;
  {
    DriveTable drives(HostFolders());
    ASSERT_EQ(drives.Configure('C', Config(DriveKind::kHard, c.path())), "");
    DosFileSystem fs(drives, raiser, [] { return kMorning; });
    ASSERT_TRUE(fs.MakeDirectory("\\QVMAIN").ok());
    DosResult<OpenTarget> f = fs.Create("\\QVMAIN\\QVMAIN.EXE", dos_attr::kHidden);
    ASSERT_TRUE(f.ok());
    EXPECT_EQ(f.value.file->SetStamp(kEvening.time, kEvening.date), 0);
    EXPECT_EQ(f.value.file->Close(), 0);
    ASSERT_TRUE(fs.Create("\\QVMAIN\\QVPASS", dos_attr::kReadOnly).ok());
    ASSERT_TRUE(fs.SetAttributes("\\QVMAIN", dos_attr::kSystem).ok());
  }
  DriveTable drives(HostFolders());
  ASSERT_EQ(drives.Configure('C', Config(DriveKind::kHard, c.path())), "");
  // Started with a different clock, so a stamp made up at the restart would read as evening where
  // morning is expected.
  DosFileSystem fs(drives, raiser, [] { return kEvening; });
  // The archive bit is expected on both files although Create was not given it, and the directory
  // bit stays on \QVMAIN although only the system bit was set.
  struct Case {
    std::string_view path;
    uint8_t attributes;
    DosStamp stamp;
  } cases[] = {
      {"\\QVMAIN\\QVMAIN.EXE", dos_attr::kHidden | dos_attr::kArchive, kEvening},
      {"\\QVMAIN\\QVPASS", dos_attr::kReadOnly | dos_attr::kArchive, kMorning},
      {"\\QVMAIN", dos_attr::kSystem | dos_attr::kDirectory, kMorning},
  };
  for (const Case& k : cases) {
    uint8_t dta[kFindRecordBytes];
    ASSERT_TRUE(fs.FindFirst(k.path, 0x16, dta).ok()) << k.path;
    EXPECT_EQ(dta[0x15], k.attributes) << k.path;
    EXPECT_EQ(dta[0x16] | dta[0x17] << 8, k.stamp.time) << k.path;
    EXPECT_EQ(dta[0x18] | dta[0x19] << 8, k.stamp.date) << k.path;
  }
  // The read-only bit still has effect after the restart: opening for reading and writing is
  // refused.
  EXPECT_EQ(fs.Open("\\QVMAIN\\QVPASS", 2).status, DosStatus::Error(5));
}

// Symbolic links in the folder count as missing: 3 when one stands in the path as a directory, 2
// when it is the last name. Creating over one gives 5, because the name is taken on the host and
// must not be written through.
TEST_F(DosFsTest, NoPathLeavesTheDrivesFolder) {
  TempDir outside;
  WriteHostFile(outside.path() / "SECRET.TXT", "secret");
  fs::create_directory_symlink(outside.path(), c_.path() / "LINK");
  fs::create_symlink(outside.path() / "SECRET.TXT", c_.path() / "FILE.LNK");
  // The host path holds forward slashes, which DOS takes as separators too, so it is looked up
  // below the drive's root, where no such directory exists.
  const std::string host = outside.path().string();  // "/tmp/qvpc-test-..."

  struct Case {
    std::string_view what;
    std::function<DosStatus()> call;
    DosStatus status;
  } cases[] = {
      {"dot-dot above the root", [&] { return fs_->Open("..\\..\\SECRET.TXT", 0).status; },
       DosStatus::Error(3)},
      {"dot-dot in the middle", [&] { return fs_->Open("\\X\\..\\..\\SECRET.TXT", 0).status; },
       DosStatus::Error(3)},
      {"directory link", [&] { return fs_->Open("\\LINK\\SECRET.TXT", 0).status; },
       DosStatus::Error(3)},
      {"create through a link", [&] { return fs_->Create("\\LINK\\NEW.TXT", 0).status; },
       DosStatus::Error(3)},
      {"mkdir through a link", [&] { return fs_->MakeDirectory("\\LINK\\NEW"); },
       DosStatus::Error(3)},
      {"chdir into a link", [&] { return fs_->ChangeDirectory("\\LINK"); }, DosStatus::Error(3)},
      {"find through a link",
       [&] {
         uint8_t dta[kFindRecordBytes];
         return fs_->FindFirst("\\LINK\\*.*", 0x16, dta);
       },
       DosStatus::Error(3)},
      {"file link", [&] { return fs_->Open("FILE.LNK", 2).status; }, DosStatus::Error(2)},
      {"create over a file link", [&] { return fs_->Create("FILE.LNK", 0).status; },
       DosStatus::Error(5)},
      {"delete a link", [&] { return fs_->Delete("FILE.LNK"); }, DosStatus::Error(2)},
      {"rename a link", [&] { return fs_->Rename("\\LINK", "\\MINE"); }, DosStatus::Error(2)},
      {"absolute host path", [&] { return fs_->Open(host + "/SECRET.TXT", 0).status; },
       DosStatus::Error(3)},
      {"drive-qualified host path", [&] { return fs_->Create("C:" + host + "/X.TXT", 0).status; },
       DosStatus::Error(3)},
  };
  for (const Case& c : cases) EXPECT_EQ(c.call(), c.status) << c.what;

  // A long name is cut to 8.3 inside the folder; a device name never becomes a file.
  ASSERT_TRUE(fs_->Create("\\AVERYLONGFILENAME.TEXTFILE", 0).ok());
  EXPECT_TRUE(fs::exists(c_.path() / "AVERYLON.TEX"));
  DosResult<OpenTarget> con = fs_->Create("\\SUB\\CON.TXT", 0);
  // The directory \SUB does not exist, yet the call succeeds, since a device name is recognised
  // before the disk is looked at. The checks below make sure it left neither a file nor a
  // directory.
  ASSERT_TRUE(con.ok());
  EXPECT_EQ(con.value.device, DosDevice::kCon);
  EXPECT_EQ(fs_->Delete("NUL"), DosStatus::Error(5));
  EXPECT_FALSE(fs::exists(c_.path() / "CON.TXT"));
  EXPECT_FALSE(fs::exists(c_.path() / "SUB"));

  EXPECT_EQ(ReadHostFile(outside.path() / "SECRET.TXT"), "secret");
  // Counts the entries of the outside folder: one means that only SECRET.TXT is there and nothing
  // was created beside it.
  EXPECT_EQ(std::distance(fs::directory_iterator(outside.path()), fs::directory_iterator()), 1);
  EXPECT_TRUE(fs::is_symlink(c_.path() / "FILE.LNK"));
}

// Paths made at random from the pieces that try to get out (dot-dots, links, host paths, devices,
// long and odd names) never touch anything outside the drive's folder, whatever call gets them.
TEST_F(DosFsTest, NoRandomPathLeavesTheDrivesFolder) {
  TempDir outside;
  WriteHostFile(outside.path() / "SECRET.TXT", "secret");
  fs::create_directory_symlink(outside.path(), c_.path() / "LINK");
  const std::string host = outside.path().string();
  const std::string pieces[] = {"..",  ".",   "...", "LINK", "SECRET.TXT", "X",
                                "NEW", "CON", "NUL", "*.*",  "?",          host,
                                "/",   "\\",  "C:",  "A:",   "Z:",         std::string(70, 'L'),
                                "a b", "\x01"};
  // A fixed seed repeats the same sequence on each run with the same library, so a failure can be
  // reproduced.
  std::mt19937 rng(7);
  std::uniform_int_distribution<size_t> pick(0, std::size(pieces) - 1), count(1, 6), op(0, 8);
  // Joins one to six pieces with backslashes, half of the paths starting at the root. Pieces that
  // are themselves separators or drive letters may land in the middle, which gives malformed paths
  // as well.
  auto path = [&] {
    std::string p = rng() % 2 ? "\\" : "";
    for (size_t n = count(rng); n > 0; --n) p += pieces[pick(rng)] + (n > 1 ? "\\" : "");
    return p;
  };
  // Results are ignored because most of the paths are bad in some way; what counts is the outside
  // folder at the end. Directory changes and files made in earlier rounds stay, so later relative
  // paths start from varied places.
  for (int i = 0; i < 3000; ++i) {
    const std::string a = path(), b = path();
    uint8_t dta[kFindRecordBytes];
    switch (op(rng)) {
      case 0:
        fs_->Open(a, 2);
        break;
      case 1:
        fs_->Create(a, 0);
        break;
      case 2:
        fs_->MakeDirectory(a);
        break;
      case 3:
        fs_->RemoveDirectory(a);
        break;
      case 4:
        fs_->ChangeDirectory(a);
        break;
      case 5:
        fs_->Delete(a);
        break;
      case 6:
        fs_->Rename(a, b);
        break;
      case 7:
        fs_->SetAttributes(a, 0x21);
        break;
      // Takes the one remaining number, 8.
      default:
        fs_->FindFirst(a, 0x16, dta);
        break;
    }
  }
  EXPECT_EQ(ReadHostFile(outside.path() / "SECRET.TXT"), "secret");
  EXPECT_EQ(std::distance(fs::directory_iterator(outside.path()), fs::directory_iterator()), 1);
  EXPECT_TRUE(fs::is_symlink(c_.path() / "LINK"));
}

// Each drive keeps its own current directory, and names without a leading backslash are taken from
// it. Drive number 0 means the current drive, 1 means A:, and 4 a drive that does not exist, which
// gives 15.
TEST_F(DosFsTest, CurrentDirectoriesPerDrive) {
  ASSERT_TRUE(fs_->MakeDirectory("\\QVMAIN").ok());
  ASSERT_TRUE(fs_->MakeDirectory("A:\\DISK1").ok());
  EXPECT_TRUE(fs_->ChangeDirectory("QVMAIN").ok());
  EXPECT_TRUE(fs_->ChangeDirectory("A:DISK1").ok());
  EXPECT_EQ(fs_->current_drive(), 2);  // chdir never changes the drive
  EXPECT_EQ(fs_->CurrentDirectory(0).value, "QVMAIN");
  EXPECT_EQ(fs_->CurrentDirectory(1).value, "DISK1");
  EXPECT_EQ(fs_->CurrentDirectory(4).status, DosStatus::Error(15));
  MakeFile("HERE.TXT", 0);
  EXPECT_TRUE(fs::exists(c_.path() / "QVMAIN" / "HERE.TXT"));

  EXPECT_EQ(fs_->ChangeDirectory("HERE.TXT"), DosStatus::Error(3));
  EXPECT_EQ(fs_->ChangeDirectory("\\..\\"), DosStatus::Error(3));
  // Each round adds nine characters, so eight levels make 72 with the leading backslash. Changing
  // to that is refused, but "\.." takes one level off before the length counts, leaving 63, which
  // is accepted.
  std::string deep;
  for (int i = 0; i < 8; ++i) {
    deep += "\\DIRECTRY";
    ASSERT_TRUE(fs_->MakeDirectory(deep).ok()) << deep;  // DOS 3.3 makes it
  }
  // "C:" and 71 characters: longer than a current directory can be.
  EXPECT_EQ(fs_->ChangeDirectory(deep), DosStatus::Error(3));
  EXPECT_TRUE(fs_->ChangeDirectory(deep + "\\..").ok());

  // Another disk without that directory: the drive is back at its root.
  TempDir other;
  ASSERT_EQ(drives_.Insert('A', other.path(), false), "");
  EXPECT_EQ(fs_->CurrentDirectory(1).value, "");
  // Both disks now have a DISK1, so when the first one comes back the current directory is found
  // there and kept.
  fs::create_directory(other.path() / "DISK1");
  ASSERT_TRUE(fs_->ChangeDirectory("A:\\DISK1").ok());
  ASSERT_EQ(drives_.Insert('A', a_.path(), false), "");
  EXPECT_EQ(fs_->CurrentDirectory(1).value, "DISK1");
}

}  // namespace
}  // namespace pc
