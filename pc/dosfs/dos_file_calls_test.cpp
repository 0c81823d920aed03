/*
 * Drives the INT 21h file functions through a complete Machine whose drives are temporary host
 * folders, then checks carry, AX, the 59h error and what is left on the host. The fixture wraps
 * the interrupt in small helpers, and tests walk tables of cases through them. Rows of a table
 * share one machine and run in order, so a row may rely on what an earlier one created, renamed or
 * deleted. Critical errors are answered by a recording INT 24h handler, or by queued keys where no
 * handler is installed.
 */
#include "pc/dosfs/dos_file_calls.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>

#include "harness/test_pc.h"
#include "pc/drives/host_folder.h"
#include "pc/keyboard.h"
#include "pc/machine.h"

namespace pc {
namespace {

namespace fs = std::filesystem;
using harness::Config;
using harness::ReadHostFile;
using harness::TempDir;
using harness::WriteHostFile;

// Marks a case that returns a handle. Run then accepts any handle from 5 up and closes it.
constexpr uint16_t kAnyHandle = 0xFFFF;

// A PC with A: (a floppy holding SETUP.DAT), B: (an empty floppy drive), C: (a hard disk) and
// D: (a hard disk whose two-entry root directory is full). C: holds
//   AUTOEXEC.BAT  RO.TXT (read-only)  HID.SYS (hidden, system)  PROBE.EXE
//   QVMAIN\QVMAIN.EXE (hidden)  QVMAIN\QVPROF  QVMAIN\SUB\  FULL\F.TXT
// and is the current drive. The program PROBE runs `program` inside a process.
class DosCallsTest : public ::testing::Test {
 protected:
  // Fills the host folders first, then configures the drives on them, boots, and at last adds
  // through the file system what a plain host file cannot express, such as hidden and read-only
  // attributes.
  DosCallsTest() {
    WriteHostFile(a_.path() / "SETUP.DAT", "setup");
    WriteHostFile(c_.path() / "AUTOEXEC.BAT", "ECHO OFF\r\n");
    WriteHostFile(c_.path() / "RO.TXT", "ro");
    WriteHostFile(c_.path() / "QVMAIN" / "QVPROF", "abc");
    WriteHostFile(c_.path() / "FULL" / "F.TXT", "f");
    fs::create_directories(c_.path() / "QVMAIN" / "SUB");
    WriteHostFile(d_.path() / "ONE", "1");
    WriteHostFile(d_.path() / "TWO" / "INNER", "2");

    ProgramRegistry programs;
    // Calls the member program when the probe runs, not now, so a test can assign it after
    // construction. It must be assigned before PROBE is started, since calling an empty
    // std::function throws.
    ProgramInfo probe{"probe", [this](ProgramContext&) { program(); }, {}};
    // Built while probe is still whole; it is moved into the registry below.
    std::vector<uint8_t> image = BuildProgramFile(probe);
    WriteHostFile(c_.path() / "PROBE.EXE", std::string(image.begin(), image.end()));
    programs.Add(std::move(probe));

    DriveTable drives(HostFolders());
    EXPECT_EQ(drives.Configure('A', Config(DriveKind::kFloppy, a_.path())), "");
    EXPECT_EQ(drives.Configure('B', Config(DriveKind::kFloppy)), "");
    EXPECT_EQ(drives.Configure('C', Config(DriveKind::kHard, c_.path())), "");
    DriveConfig small_root = Config(DriveKind::kHard, d_.path());
    // ONE and TWO already take both entries, so the next name in D:'s root must fail while D:\TWO
    // can still grow.
    small_root.root_entries = 2;
    EXPECT_EQ(drives.Configure('D', small_root), "");

    machine_ = std::make_unique<Machine>(MachineConfig{}, std::move(programs));
    BootDos(*machine_);
    auto calls = std::make_unique<DosFileCalls>(*machine_, std::move(drives));
    // The kernel takes ownership in the next line; the raw pointer stays usable for as long as
    // machine_ lives.
    calls_ = calls.get();
    KernelOf(*machine_).SetDriveLayer(std::move(calls));
    // SetDriveLayer does not choose a drive, as DosFileCalls::Install would, so C: (2) is selected
    // here.
    SelectDisk(2);
    // 21h is read-only (01h) plus archive (20h).
    EXPECT_TRUE(calls_->file_system().SetAttributes("C:\\RO.TXT", 0x21).ok());
    EXPECT_TRUE(calls_->file_system().Create("C:\\HID.SYS", 0x06).ok());
    // Create adds the archive bit to a new file, so the attributes are set once more to leave
    // exactly hidden and system, 06h.
    EXPECT_TRUE(calls_->file_system().SetAttributes("C:\\HID.SYS", 0x06).ok());
    EXPECT_TRUE(calls_->file_system().Create("C:\\QVMAIN\\QVMAIN.EXE", 0x02).ok());
    // 1Ah points the DTA at dta_, where the find calls put their records and where the tests read
    // the names.
    Regs dta{.ax = 0x1A00};
    dta.ds_host = dta_;
    machine_->Int(0x21, dta);
  }

  // Runs one call with DS:DX at the name. The NUL is added here, and a name with a NUL inside
  // keeps it, which the open test uses. Calls that take no name get an empty one.
  Regs Call(uint16_t ax, std::string_view name = {}, uint16_t cx = 0) {
    name_.assign(name.begin(), name.end());
    name_.push_back('\0');
    Regs r;
    r.ax = ax;
    r.cx = cx;
    r.ds_host = reinterpret_cast<uint8_t*>(name_.data());
    r.dx = 0;
    machine_->Int(0x21, r);
    return r;
  }
  // Returns AL, the number of drive letters, not the drive that was selected.
  uint8_t SelectDisk(uint8_t drive) {
    Regs r;
    r.ax = 0x0E00;
    r.dx = drive;
    machine_->Int(0x21, r);
    return r.al();
  }
  // Serves the calls that take a handle in BX. The buffer may be null for those that move no data,
  // such as close and seek.
  Regs Handle(uint16_t ax, uint16_t handle, uint16_t cx = 0, uint8_t* buffer = nullptr) {
    Regs r;
    r.ax = ax;
    r.bx = handle;
    r.cx = cx;
    r.ds_host = buffer;
    machine_->Int(0x21, r);
    return r;
  }
  // The old name goes to DS:DX and the new one to ES:DI. Both strings are locals that live until
  // the interrupt has returned.
  Regs Rename(std::string_view from, std::string_view to) {
    std::string old_name = std::string(from) + '\0', new_name = std::string(to) + '\0';
    Regs r;
    r.ax = 0x5600;
    r.ds_host = reinterpret_cast<uint8_t*>(old_name.data());
    r.es_host = reinterpret_cast<uint8_t*>(new_name.data());
    machine_->Int(0x21, r);
    return r;
  }
  // Gives the true error code, which can differ from the narrowed one in AX: a full root directory
  // gives 5 in AX and 82 here.
  uint16_t ExtendedError() { return harness::Dos(*machine_, Regs{.ax = 0x5900}).ax; }

  // A program's INT 24h handler that keeps DOS's registers and answers `answer_al`.
  void InstallHandler() {
    FarPtr at = machine_->RegisterHandler(
        [this](Regs& r) {
          // Recorded before AL is overwritten, so seen_ holds the registers just as DOS passed
          // them.
          seen_.push_back(r);
          // Runs before the answer goes back, so whatever it changes, such as inserting a disk, is
          // in place when DOS retries.
          if (on_critical_) on_critical_();
          // The tests use 0 for ignore, 1 for retry, 2 for abort and 3 for fail. Fail is the
          // default in answer_al_.
          r.set_al(answer_al_);
        },
        0, "test INT 24h");
    machine_->SetVector(0x24, at);
  }

  // ax_out is AX after the call, for success and failure alike; ext is compared after a failure
  // only.
  struct Case {
    std::string_view what;
    uint16_t ax;
    std::string_view name;
    uint16_t cx;
    bool carry;
    uint16_t ax_out;
    uint16_t ext = 0;  // 59h after a failure
  };
  void Run(const Case& c) {
    Regs r = Call(c.ax, c.name, c.cx);
    EXPECT_EQ(r.carry(), c.carry) << c.what;
    // On failure both errors are checked, the one in AX first and then the one from 59h.
    if (c.carry) {
      EXPECT_EQ(r.ax, c.ax_out) << c.what;
      EXPECT_EQ(ExtendedError(), c.ext) << c.what;
    } else if (c.ax_out == kAnyHandle) {
      // Handles 0 to 4 are taken at the start, so a new one is at least 5.
      EXPECT_GE(r.ax, 5) << c.what;
      // Closing at once keeps a long table from using up the process's 15 free handles.
      EXPECT_FALSE(Handle(0x3E00, r.ax).carry()) << c.what;
    } else {
      // Functions that return nothing in AX leave it as it was, so their rows expect the function
      // number back, for example 3900h.
      EXPECT_EQ(r.ax, c.ax_out) << c.what;
    }
  }

  TempDir a_, c_, d_;
  std::unique_ptr<Machine> machine_;
  DosFileCalls* calls_ = nullptr;
  std::string name_;
  uint8_t dta_[kFindRecordBytes] = {};
  std::function<void()> program;
  std::vector<Regs> seen_;
  uint8_t answer_al_ = 3;
  std::function<void()> on_critical_;
};

// Covers who may be overwritten and which error each refusal gives. An existing hidden file is
// replaced only when CX names its hidden and system bits, and a read-only file is refused.
// D:\THREE fails for want of a root entry, yet D:\TWO\FOUR succeeds, because the limit belongs to
// the root alone.
TEST_F(DosCallsTest, Create3Ch) {
  const Case cases[] = {
      {"new file", 0x3C00, "C:\\NEW.TXT", 0x20, false, kAnyHandle},
      {"high byte of CX ignored", 0x3C00, "C:\\NEW2.TXT", 0xFF00, false, kAnyHandle},
      {"existing file emptied", 0x3C00, "C:\\AUTOEXEC.BAT", 0, false, kAnyHandle},
      {"read-only file", 0x3C00, "C:\\RO.TXT", 0, true, 5, 5},
      {"directory", 0x3C00, "C:\\QVMAIN", 0, true, 5, 5},
      {"root", 0x3C00, "C:\\", 0, true, 5, 5},
      {"hidden file, CX without H/S", 0x3C00, "C:\\HID.SYS", 0, true, 5, 5},
      {"hidden file, CX with H/S", 0x3C00, "C:\\HID.SYS", 0x06, false, kAnyHandle},
      {"missing directory", 0x3C00, "C:\\NOPE\\X", 0, true, 3, 3},
      {"file as directory", 0x3C00, "C:\\RO.TXT\\X", 0, true, 3, 3},
      {"wildcards", 0x3C00, "C:\\*.TXT", 0, true, 2, 2},
      {"bad character", 0x3C00, "C:\\A|B", 0, true, 2, 2},
      {"directory attribute", 0x3C00, "C:\\X1", 0x10, true, 5, 5},
      {"volume attribute", 0x3C00, "C:\\X2", 0x08, true, 5, 5},
      {"no such drive", 0x3C00, "Q:X", 0, true, 3, 3},
      {"empty name", 0x3C00, "", 0, true, 2, 2},
      {"full root directory", 0x3C00, "D:\\THREE", 0, true, 5, 82},
      {"subdirectory of a full root", 0x3C00, "D:\\TWO\\FOUR", 0, false, kAnyHandle},
      {"device in any directory", 0x3C00, "C:\\QVMAIN\\NUL.TXT", 0, false, kAnyHandle},
  };
  for (const Case& c : cases) Run(c);
  // The file held "ECHO OFF" before, so a size of 0 shows that creating over it emptied it.
  EXPECT_EQ(fs::file_size(c_.path() / "AUTOEXEC.BAT"), 0u);
  // NUL.TXT names the NUL device in spite of its directory and extension, so no host file may
  // appear.
  EXPECT_FALSE(fs::exists(c_.path() / "QVMAIN" / "NUL.TXT"));
  // CX was FF00h: with the high byte dropped no attribute is asked for, and 20h is what remains.
  EXPECT_EQ(calls_->file_system().GetAttributes("C:\\NEW2.TXT").value, 0x20);  // archive always set
}

// Opens files without closing them until the handles are gone, then checks that a refused create
// leaves no trace on the disk.
TEST_F(DosCallsTest, Create3ChRunsOutOfHandles) {
  int opened = 0;
  for (;;) {
    Regs r = Call(0x3C00, "C:\\MANY" + std::to_string(opened), 0);
    if (r.carry()) {
      EXPECT_EQ(r.ax, 4);
      EXPECT_EQ(ExtendedError(), 4);
      break;
    }
    // Stops the loop if the calls never fail, which would otherwise run without end.
    ASSERT_LT(++opened, 40);
  }
  EXPECT_EQ(opened, 15);  // handles 5 to 19
  // No handle, no file: the call fails before it touches the disk.
  EXPECT_FALSE(fs::exists(c_.path() / "MANY15"));
  // Open has the same check in front of it, so even an existing file gives error 4.
  EXPECT_EQ(Call(0x3D00, "C:\\AUTOEXEC.BAT").ax, 4);
}

// The mode byte holds the access in its low bits, the sharing mode in bits 4-6 and no-inherit in
// bit 7: C2h is read/write, deny none, not inherited. Access 3, bit 3 and sharing mode 5 are
// refused with error 12. Unlike create, opening a hidden file needs no matching attributes.
TEST_F(DosCallsTest, Open3Dh) {
  const Case cases[] = {
      {"read", 0x3D00, "C:\\QVMAIN\\QVPROF", 0, false, kAnyHandle},
      {"read/write", 0x3D02, "C:\\QVMAIN\\QVPROF", 0, false, kAnyHandle},
      {"deny none, no inheritance", 0x3DC2, "C:\\QVMAIN\\QVPROF", 0, false, kAnyHandle},
      {"hidden file", 0x3D00, "C:\\QVMAIN\\QVMAIN.EXE", 0, false, kAnyHandle},
      {"read-only file, read", 0x3D00, "C:\\RO.TXT", 0, false, kAnyHandle},
      {"read-only file, write", 0x3D01, "C:\\RO.TXT", 0, true, 5, 5},
      {"read-only file, read/write", 0x3D02, "C:\\RO.TXT", 0, true, 5, 5},
      {"access 3", 0x3D03, "C:\\AUTOEXEC.BAT", 0, true, 12, 12},
      {"reserved bit 3", 0x3D08, "C:\\AUTOEXEC.BAT", 0, true, 12, 12},
      {"sharing mode 5", 0x3D50, "C:\\AUTOEXEC.BAT", 0, true, 12, 12},
      {"missing file", 0x3D00, "C:\\NONE.TXT", 0, true, 2, 2},
      {"missing directory", 0x3D00, "C:\\NOPE\\X", 0, true, 3, 3},
      {"wildcards", 0x3D00, "C:\\*.*", 0, true, 2, 2},
      {"directory", 0x3D00, "C:\\QVMAIN", 0, true, 5, 5},
      {"root", 0x3D00, "C:\\", 0, true, 5, 5},
      {"no such drive", 0x3D00, "Q:\\X", 0, true, 3, 3},
      {"above the root", 0x3D00, "C:\\..\\AUTOEXEC.BAT", 0, true, 3, 3},
      {"device", 0x3D02, "CON", 0, false, kAnyHandle},
      {"device on an empty drive", 0x3D00, "B:NUL", 0, false, kAnyHandle},
  };
  // Each successful row closes its handle in Run, so repeated opens of QVPROF do not meet each
  // other's sharing modes.
  for (const Case& c : cases) Run(c);

  // The name ends at its NUL; a name without one in 128 bytes is no path.
  Run({"text after the NUL", 0x3D00, std::string_view("C:\\RO.TXT\0\\..\\..", 16), 0, false,
       kAnyHandle});
  // PathAt stops after 128 characters, one more than a name may have, and Dispatch turns that into
  // error 3.
  Run({"no NUL", 0x3D00, std::string(200, 'A'), 0, true, 3, 3});
}

// Keeps one handle open with deny all, so that every later open of the same file conflicts with
// it. The kind of second open decides the route: a deny-none open fails directly with 32 in 59h,
// while a compatibility open goes through INT 24h and ends as 83 once the handler answers Fail.
TEST_F(DosCallsTest, Open3DhSharingViolations) {
  Regs first = Call(0x3D10, "C:\\QVMAIN\\QVPROF");  // read, deny all
  ASSERT_FALSE(first.carry());
  // Deny-none open: error 5 in AX, the sharing violation in 59h.
  Run({"second open, deny none", 0x3D40, "C:\\QVMAIN\\QVPROF", 0, true, 5, 32});
  // Compatibility open: through INT 24h, answered Fail.
  InstallHandler();
  Run({"second open, compatibility", 0x3D00, "C:\\QVMAIN\\QVPROF", 0, true, 5, 83});
  // One entry shows that the deny-none open before it did not reach the handler's vector and that
  // Fail was not retried.
  ASSERT_EQ(seen_.size(), 1u);
  // The low byte of DI carries the INT 24h error code.
  EXPECT_EQ(seen_[0].di & 0xFF, 0x0C);
  EXPECT_FALSE(Handle(0x3E00, first.ax).carry());
  // Closing the first handle must lift the denial; otherwise this row would fail like the ones
  // before.
  Run({"after the close", 0x3D00, "C:\\QVMAIN\\QVPROF", 0, false, kAnyHandle});

  ASSERT_EQ(calls_->drives().AddFault("C:open:QVPROF:sharing"), "");
  // No handle is open now, so the violation comes from the fault rule alone and must look the same
  // as a real one.
  Run({"injected, deny none", 0x3D40, "C:\\QVMAIN\\QVPROF", 0, true, 5, 32});
}

// The first row creates the parent of the second, so their order matters. Wildcards give 3 here,
// where create gives 2. The full root on D: again shows 5 in AX and 82 in 59h.
TEST_F(DosCallsTest, MakeDirectory39h) {
  const Case cases[] = {
      {"new", 0x3900, "C:\\NEWDIR", 0, false, 0x3900},
      {"inside the new one", 0x3900, "C:\\NEWDIR\\INNER", 0, false, 0x3900},
      {"exists as directory", 0x3900, "C:\\QVMAIN", 0, true, 5, 5},
      {"exists as file", 0x3900, "C:\\RO.TXT", 0, true, 5, 5},
      {"root", 0x3900, "C:\\", 0, true, 5, 5},
      {"missing parent", 0x3900, "C:\\NOPE\\X", 0, true, 3, 3},
      {"wildcards", 0x3900, "C:\\NEW*", 0, true, 3, 3},
      {"device", 0x3900, "C:\\LPT1", 0, true, 5, 5},
      {"full root directory", 0x3900, "D:\\THREE", 0, true, 5, 82},
      {"no such drive", 0x3900, "Q:\\X", 0, true, 3, 3},
  };
  for (const Case& c : cases) Run(c);
  // The nested directory exists only if both successful rows reached the host folder.
  EXPECT_TRUE(fs::is_directory(c_.path() / "NEWDIR" / "INNER"));
}

TEST_F(DosCallsTest, RemoveDirectory3Ah) {
  EXPECT_TRUE(calls_->file_system().MakeDirectory("A:\\DISK").ok());
  EXPECT_TRUE(calls_->file_system().ChangeDirectory("A:\\DISK").ok());
  const Case cases[] = {
      {"empty", 0x3A00, "C:\\QVMAIN\\SUB", 0, false, 0x3A00},
      {"not empty", 0x3A00, "C:\\FULL", 0, true, 5, 5},
      {"file", 0x3A00, "C:\\RO.TXT", 0, true, 5, 5},
      {"missing", 0x3A00, "C:\\NOPE", 0, true, 3, 3},
      {"wildcards", 0x3A00, "C:\\FU*", 0, true, 3, 3},
      {"root, the current directory", 0x3A00, "C:\\", 0, true, 16, 16},
      {"another drive's current directory", 0x3A00, "A:\\DISK", 0, true, 16, 16},
  };
  for (const Case& c : cases) Run(c);
  EXPECT_FALSE(fs::exists(c_.path() / "QVMAIN" / "SUB"));
}

// The second row is relative and builds on the first, leaving C: in QVMAIN\SUB. The failing rows
// after it must not move it, which the 47h table then confirms.
TEST_F(DosCallsTest, ChangeDirectory3BhAndCurrentDirectory47h) {
  const Case cases[] = {
      {"absolute", 0x3B00, "C:\\QVMAIN", 0, false, 0x3B00},
      {"relative", 0x3B00, "SUB", 0, false, 0x3B00},
      {"missing", 0x3B00, "C:\\NOPE", 0, true, 3, 3},
      {"file", 0x3B00, "C:\\RO.TXT", 0, true, 3, 3},
      {"wildcards", 0x3B00, "C:\\QV*", 0, true, 3, 3},
      {"no such drive", 0x3B00, "Q:\\", 0, true, 3, 3},
      {"empty", 0x3B00, "", 0, true, 3, 3},
      {"above the root", 0x3B00, "C:\\..", 0, true, 3, 3},
      {"device", 0x3B00, "CON", 0, true, 3, 3},
  };
  for (const Case& c : cases) Run(c);

  struct Cwd {
    uint8_t dl;
    bool carry;
    uint16_t ax;
    std::string_view text;
  } cwds[] = {
      {0, false, 0x0100, "QVMAIN\\SUB"},
      {3, false, 0x0100, "QVMAIN\\SUB"},
      {1, false, 0x0100, ""},
      {4, false, 0x0100, ""},
      {26, true, 15, ""},
      {5, true, 15, ""},
  };
  // DL 0 is the current drive and 1 is A:, so 0 and 3 name the same directory. A: and D: are in
  // their roots, which read as empty text; 5 and 26 are drives that are not there and give 15.
  for (const Cwd& c : cwds) {
    char buffer[64];
    // Filled with a non-zero byte so that the comparison passes only if the call itself writes the
    // closing NUL.
    std::memset(buffer, 'x', sizeof buffer);
    Regs r;
    r.ax = 0x4700;
    r.dx = c.dl;
    r.ds_host = reinterpret_cast<uint8_t*>(buffer);
    r.si = 0;
    machine_->Int(0x21, r);
    EXPECT_EQ(r.carry(), c.carry) << int{c.dl};
    EXPECT_EQ(r.ax, c.ax) << int{c.dl};
    if (!c.carry) {
      EXPECT_EQ(std::string(buffer), c.text) << int{c.dl};
    }
  }
  // Here the text has its leading backslash, which 47h leaves out.
  EXPECT_EQ(calls_->CurrentDirectory('C'), "\\QVMAIN\\SUB");
  EXPECT_EQ(calls_->CurrentDrive(), 'C');
}

// "Missing" names the file that the first row has just deleted. Wildcards give 3 and a directory
// gives 2, so the codes differ from those of create. The hidden file can be deleted without any
// attribute being named.
TEST_F(DosCallsTest, Delete41h) {
  const Case cases[] = {
      {"file", 0x4100, "C:\\AUTOEXEC.BAT", 0, false, 0x4100},
      {"hidden file", 0x4100, "C:\\HID.SYS", 0, false, 0x4100},
      {"read-only file", 0x4100, "C:\\RO.TXT", 0, true, 5, 5},
      {"missing", 0x4100, "C:\\AUTOEXEC.BAT", 0, true, 2, 2},
      {"missing directory", 0x4100, "C:\\NOPE\\X", 0, true, 3, 3},
      {"wildcards", 0x4100, "C:\\*.TXT", 0, true, 3, 3},
      {"directory", 0x4100, "C:\\QVMAIN", 0, true, 2, 2},
      {"device", 0x4100, "NUL", 0, true, 5, 5},
  };
  for (const Case& c : cases) Run(c);
  // The refused delete must leave the read-only file on the host.
  EXPECT_TRUE(fs::exists(c_.path() / "RO.TXT"));
}

// Rows share their files: "set" clears the read-only bit of RO.TXT, and the refused rows after it
// ask for bits that cannot be set. Setting 02h on a directory reads back as 12h, because its own
// bit 10h stays.
TEST_F(DosCallsTest, Attributes43h) {
  struct Attr {
    std::string_view what;
    uint16_t ax;
    std::string_view name;
    uint16_t cx;
    bool carry;
    uint16_t out;  // CX after 4300h, AX after a failure
    uint16_t ext;
  } cases[] = {
      {"get read-only file", 0x4300, "C:\\RO.TXT", 0, false, 0x21, 0},
      {"get hidden system file", 0x4300, "C:\\HID.SYS", 0, false, 0x06, 0},
      {"get directory", 0x4300, "C:\\QVMAIN", 0, false, 0x10, 0},
      {"get root", 0x4300, "C:\\", 0, false, 0x10, 0},
      {"get missing", 0x4300, "C:\\NONE", 0, true, 2, 2},
      {"get missing directory", 0x4300, "C:\\NOPE\\X", 0, true, 3, 3},
      {"get wildcards", 0x4300, "C:\\*.TXT", 0, true, 3, 3},
      {"get device", 0x4300, "CON", 0, true, 2, 2},
      {"set", 0x4301, "C:\\RO.TXT", 0x20, false, 0x20, 0},
      {"set on a directory keeps it one", 0x4301, "C:\\QVMAIN", 0x02, false, 0x12, 0},
      {"set directory bit", 0x4301, "C:\\RO.TXT", 0x10, true, 5, 5},
      {"set volume bit", 0x4301, "C:\\RO.TXT", 0x08, true, 5, 5},
      {"set device", 0x4301, "NUL", 0, true, 5, 5},
      {"set missing", 0x4301, "C:\\NONE", 0, true, 2, 2},
      {"set root", 0x4301, "C:\\", 0, true, 5, 5},
      {"AL = 2", 0x4302, "C:\\RO.TXT", 0, true, 1, 1},
  };
  for (const Attr& c : cases) {
    Regs r = Call(c.ax, c.name, c.cx);
    EXPECT_EQ(r.carry(), c.carry) << c.what;
    if (c.carry) {
      EXPECT_EQ(r.ax, c.out) << c.what;
      EXPECT_EQ(ExtendedError(), c.ext) << c.what;
    } else {
      // Reads the attributes back with a fresh 4300h for both functions, so a set is judged by its
      // effect and not by the registers it returns.
      EXPECT_EQ(Call(0x4300, c.name).cx, c.out) << c.what;
    }
  }
}

// Lists a directory with mask 10h, which lets subdirectories in but not hidden files, so
// QVMAIN.EXE must be absent from the names. The table then tries the same hidden file with and
// without mask 02h.
TEST_F(DosCallsTest, FindFirst4EhAndFindNext4Fh) {
  std::vector<std::string> names;
  Regs r = Call(0x4E00, "C:\\QVMAIN\\*.*", 0x10);
  while (!r.carry()) {
    EXPECT_EQ(r.ax, 0);
    // The found name starts at offset 1Eh of the record and ends with a NUL.
    names.emplace_back(reinterpret_cast<char*>(dta_ + 0x1E));
    // Takes no name; the search continues from the record still in dta_.
    r = Call(0x4F00);
  }
  EXPECT_EQ(r.ax, 18);
  EXPECT_EQ(ExtendedError(), 18);
  EXPECT_EQ(names, (std::vector<std::string>{".", "..", "QVPROF", "SUB"}));
  // A finished search stays finished, giving 18 each time instead of starting over.
  EXPECT_EQ(Call(0x4F00).ax, 18);  // and again

  const Case cases[] = {
      {"hidden file with mask 02h", 0x4E00, "C:\\QVMAIN\\QVMAIN.EXE", 0x02, false, 0},
      {"high byte of CX ignored", 0x4E00, "C:\\QVMAIN\\QVMAIN.EXE", 0xFF02, false, 0},
      {"hidden file with mask 00h", 0x4E00, "C:\\QVMAIN\\QVMAIN.EXE", 0x00, true, 18, 18},
      {"directory without 10h", 0x4E00, "C:\\QVMAIN", 0x00, true, 18, 18},
      {"no match", 0x4E00, "C:\\*.XYZ", 0x16, true, 18, 18},
      {"root itself", 0x4E00, "C:\\", 0x16, true, 18, 18},
      {"missing directory", 0x4E00, "C:\\NOPE\\*.*", 0x16, true, 3, 3},
      {"file as directory", 0x4E00, "C:\\RO.TXT\\*.*", 0x16, true, 3, 3},
      {"bad character", 0x4E00, "C:\\A|B", 0x16, true, 2, 2},
      {"no such drive", 0x4E00, "Q:*.*", 0x16, true, 3, 3},
      {"device", 0x4E00, "C:\\NOPE\\PRN", 0x00, false, 0},
  };
  for (const Case& c : cases) Run(c);
}

// The rows form a chain: AUTOEXEC.BAT becomes AUTOEXEC.QV and moves into QVMAIN, RO.TXT lives on
// as RO2.TXT, and FULL as FULLER. A directory may change its name in place but not move to another
// parent, and a file may not leave its drive.
TEST_F(DosCallsTest, Rename56h) {
  struct Move {
    std::string_view what;
    std::string_view from, to;
    bool carry;
    uint16_t ax, ext;
  } cases[] = {
      {"file", "C:\\AUTOEXEC.BAT", "C:\\AUTOEXEC.QV", false, 0, 0},
      {"file into a directory", "C:\\AUTOEXEC.QV", "C:\\QVMAIN\\AUTOEXEC.QV", false, 0, 0},
      {"read-only file", "C:\\RO.TXT", "C:\\RO2.TXT", false, 0, 0},
      {"directory in place", "C:\\FULL", "C:\\FULLER", false, 0, 0},
      {"directory elsewhere", "C:\\FULLER", "C:\\QVMAIN\\FULL", true, 5, 5},
      {"other drive", "C:\\RO2.TXT", "A:\\RO.TXT", true, 17, 17},
      {"missing source", "C:\\NONE", "C:\\X", true, 2, 2},
      {"source in a missing directory", "C:\\NOPE\\X", "C:\\X", true, 3, 3},
      {"destination in a missing directory", "C:\\RO2.TXT", "C:\\NOPE\\X", true, 3, 3},
      {"destination exists", "C:\\RO2.TXT", "C:\\HID.SYS", true, 5, 5},
      {"destination is itself", "C:\\RO2.TXT", "C:\\RO2.TXT", true, 5, 5},
      {"wildcard destination", "C:\\RO2.TXT", "C:\\*.TXT", true, 3, 3},
      {"device destination", "C:\\RO2.TXT", "C:\\NUL", true, 5, 5},
      {"device source", "CON", "C:\\X", true, 5, 5},
      {"into a full root directory", "D:\\TWO\\INNER", "D:\\INNER", true, 5, 82},
  };
  for (const Move& c : cases) {
    Regs r = Rename(c.from, c.to);
    EXPECT_EQ(r.carry(), c.carry) << c.what;
    if (c.carry) {
      EXPECT_EQ(r.ax, c.ax) << c.what;
      EXPECT_EQ(ExtendedError(), c.ext) << c.what;
    }
  }
  EXPECT_TRUE(fs::exists(c_.path() / "QVMAIN" / "AUTOEXEC.QV"));
  // F.TXT under the new name shows that the rename carried the directory's contents along.
  EXPECT_TRUE(fs::exists(c_.path() / "FULLER" / "F.TXT"));

  // Makes a directory below QVMAIN current, so renaming QVMAIN would pull the path out from under
  // it.
  ASSERT_FALSE(Call(0x3B00, "C:\\QVMAIN\\SUB").carry());
  Regs r = Rename("C:\\QVMAIN", "C:\\QV");
  EXPECT_EQ(r.ax, 16);  // holds the current directory
}

// Checks the rest of the 59h answer: class in BH, suggested action in BL and locus in CH. The
// handle opened first stays open through the table, because the sharing row needs it, and the last
// row needs the handler's Fail to get 83.
TEST_F(DosCallsTest, ExtendedError59hGivesClassActionAndLocus) {
  ASSERT_FALSE(Call(0x3D10, "C:\\QVMAIN\\QVPROF").carry());  // held, deny all
  InstallHandler();
  struct Case {
    std::string_view what;
    uint16_t ax;
    std::string_view name;
    uint16_t code;
    uint8_t error_class, action, locus;
  } cases[] = {
      {"file not found", 0x3D00, "C:\\NONE", 2, 8, 3, 2},
      {"path not found", 0x3D00, "C:\\NOPE\\X", 3, 8, 3, 2},
      {"access denied", 0x3C00, "C:\\RO.TXT", 5, 3, 3, 2},
      {"sharing violation", 0x3D40, "C:\\QVMAIN\\QVPROF", 32, 10, 2, 2},
      {"cannot make directory entry", 0x3C00, "D:\\THREE", 82, 1, 4, 2},
      {"fail on INT 24h", 0x3D00, "B:X", 83, 13, 4, 1},
  };
  for (const Case& c : cases) {
    // Stops the test if a call succeeds, since 59h would then describe some other error.
    ASSERT_TRUE(Call(c.ax, c.name).carry()) << c.what;
    Regs r = harness::Dos(*machine_, Regs{.ax = 0x5900});
    EXPECT_EQ(r.ax, c.code) << c.what;
    EXPECT_EQ(r.bh(), c.error_class) << c.what;
    EXPECT_EQ(r.bl(), c.action) << c.what;
    EXPECT_EQ(r.ch(), c.locus) << c.what;
  }
}

// Shows the two ways of numbering drives: 0Eh and 19h count A: as 0, 36h counts it as 1. Selecting
// a drive that does not exist reports the same count and leaves the current drive alone.
TEST_F(DosCallsTest, SelectDisk0EhCurrentDisk19hFreeSpace36h) {
  EXPECT_EQ(SelectDisk(0), 5);  // LASTDRIVE=E
  EXPECT_EQ(Call(0x1900).al(), 0);
  EXPECT_EQ(SelectDisk(1), 5);  // an empty floppy drive can be current
  EXPECT_EQ(Call(0x1900).al(), 1);
  EXPECT_EQ(SelectDisk(16), 5);
  EXPECT_EQ(Call(0x1900).al(), 1);  // Q: is not there: unchanged
  EXPECT_EQ(SelectDisk(2), 5);
  EXPECT_EQ(Call(0x1900).al(), 2);

  Regs r;
  r.ax = 0x3600;
  r.dx = 3;  // C:
  machine_->Int(0x21, r);
  // Four sectors of 512 bytes make a cluster of 2048 bytes, so each of the small files fills one.
  EXPECT_EQ(r.ax, 4);
  EXPECT_EQ(r.cx, 512);
  EXPECT_EQ(r.dx, 16343);
  // One cluster each: five files (AUTOEXEC.BAT, RO.TXT, QVPROF, F.TXT, PROBE.EXE) and three
  // directories.
  EXPECT_EQ(r.bx, 16343 - 8);
  r.ax = 0x3600;
  r.dx = 17;  // Q:
  machine_->Int(0x21, r);
  EXPECT_EQ(r.ax, 0xFFFF);
  EXPECT_EQ(ExtendedError(), 15);
  r.ax = 0x3600;
  r.dx = 1;  // A:, a 1.44 MB floppy
  machine_->Int(0x21, r);
  EXPECT_EQ(r.ax, 1);
  EXPECT_EQ(r.dx, 2847);
  // 2847 less the single one-sector cluster that the five bytes of SETUP.DAT need.
  EXPECT_EQ(r.bx, 2846);
}

// Follows one handle through the kernel's own calls, which reach DosFile by way of the file table:
// read, refused write, seek, stamp and close.
TEST_F(DosCallsTest, HandleCallsOnFiles) {
  Regs opened = Call(0x3D00, "C:\\QVMAIN\\QVPROF");
  ASSERT_FALSE(opened.carry());
  const uint16_t h = opened.ax;
  uint8_t buffer[16] = {};
  Regs read = Handle(0x3F00, h, 16, buffer);
  EXPECT_FALSE(read.carry());
  // Sixteen bytes were asked for and the file has three; a short read is a success.
  EXPECT_EQ(read.ax, 3);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), 3), "abc");
  EXPECT_EQ(Handle(0x3F00, h, 16, buffer).ax, 0);  // at the end

  Regs write = Handle(0x4000, h, 1, buffer);  // opened for reading
  EXPECT_TRUE(write.carry());
  EXPECT_EQ(write.ax, 5);
  EXPECT_EQ(ExtendedError(), 5);
  Regs seek = Handle(0x4202, h);  // CX:DX = 0 from the end
  EXPECT_FALSE(seek.carry());
  EXPECT_EQ(seek.ax, 3);
  EXPECT_EQ(seek.dx, 0);
  // Seek knows origins 0 to 2; 3 gives "invalid function".
  EXPECT_EQ(Handle(0x4203, h).ax, 1);

  // Works on a handle opened for reading, as the stamp calls do not look at the open mode.
  EXPECT_FALSE(Handle(0x5701, h, 0x1234).carry());
  Regs get = Handle(0x5700, h);
  EXPECT_EQ(get.cx, 0x1234);
  EXPECT_EQ(Handle(0x5702, h).ax, 1);

  EXPECT_FALSE(Handle(0x3E00, h).carry());
  Regs again = Handle(0x3E00, h);
  EXPECT_TRUE(again.carry());
  // The first close freed the handle, so a second one, and the read after it, get error 6.
  EXPECT_EQ(again.ax, 6);
  EXPECT_EQ(Handle(0x3F00, h, 1, buffer).ax, 6);

  Regs writer = Call(0x3D01, "C:\\QVMAIN\\QVPROF");
  EXPECT_EQ(Handle(0x3F00, writer.ax, 1, buffer).ax, 5);  // opened for writing
}

// Checks what a handler sees. AH 1Ah is 00011010b: a read, the FAT area in bits 2-1, retry and
// fail allowed. 1Dh is 00011101b: a write in the root directory area. AL is the drive, 1 for B:,
// and the low byte of DI is 2 for not ready and 0 for write-protected.
TEST_F(DosCallsTest, CriticalErrorsReachTheProgramsHandlerWithDosRegisters) {
  InstallHandler();
  struct Case {
    std::string_view what;
    std::function<Regs()> call;
    uint8_t ah, al, di;
    uint16_t ax;
  } cases[] = {
      {"open on an empty floppy drive", [&] { return Call(0x3D00, "B:SETUP.DAT"); }, 0x1A, 1, 2, 3},
      {"find on an empty floppy drive", [&] { return Call(0x4E00, "B:*.*", 0); }, 0x1A, 1, 2, 3},
      {"chdir on an empty floppy drive", [&] { return Call(0x3B00, "B:\\"); }, 0x1A, 1, 2, 3},
      {"create on a write-protected disk", [&] { return Call(0x3C00, "A:NEW.DAT", 0); }, 0x1D, 0, 0,
       5},
      {"mkdir on a write-protected disk", [&] { return Call(0x3900, "A:\\DIR"); }, 0x1D, 0, 0, 5},
  };
  calls_->drives().Find(0)->set_write_protected(true);
  for (const Case& c : cases) {
    // Cleared for each row, so the size check below counts this call's errors alone.
    seen_.clear();
    Regs r = c.call();
    ASSERT_EQ(seen_.size(), 1u) << c.what;
    EXPECT_EQ(seen_[0].ah(), c.ah) << c.what;
    EXPECT_EQ(seen_[0].al(), c.al) << c.what;
    EXPECT_EQ(seen_[0].di & 0xFF, c.di) << c.what;
    EXPECT_TRUE(r.carry()) << c.what;
    EXPECT_EQ(r.ax, c.ax) << c.what;
    // The true error is 83 in each row, while AX is narrowed by function: 3 for open, find and
    // chdir, 5 for create and mkdir.
    EXPECT_EQ(ExtendedError(), 83) << c.what;
  }

  seen_.clear();
  Regs r;
  r.ax = 0x3600;
  r.dx = 2;  // B:
  machine_->Int(0x21, r);
  // 36h reports a failed INT 24h as FFFFh in AX, the same answer as for a missing drive.
  EXPECT_EQ(r.ax, 0xFFFF);
  EXPECT_EQ(seen_.at(0).ah(), 0x1A);
  EXPECT_FALSE(fs::exists(a_.path() / "NEW.DAT"));
}

// Writes the same four bytes three times at a protected disk and follows the file position: Fail
// leaves it at 0, Ignore moves it to 4 without writing, and Retry then writes at 4. The file
// "setup" therefore ends as "setu" followed by "NEW!".
TEST_F(DosCallsTest, EachAnswerToAWriteProtectedWrite) {
  Regs opened = Call(0x3D02, "A:SETUP.DAT");
  ASSERT_FALSE(opened.carry());
  calls_->drives().Find(0)->set_write_protected(true);
  InstallHandler();
  uint8_t bytes[4] = {'N', 'E', 'W', '!'};

  answer_al_ = 3;  // fail
  Regs fail = Handle(0x4000, opened.ax, 4, bytes);
  EXPECT_TRUE(fail.carry());
  EXPECT_EQ(fail.ax, 5);
  EXPECT_EQ(ExtendedError(), 83);
  // 3Fh is 00111111b: write, data area, and all three of fail, retry and ignore allowed.
  EXPECT_EQ(seen_.at(0).ah(), 0x3F);  // data area, write, ignore/retry/fail allowed
  EXPECT_EQ(seen_.at(0).di & 0xFF, 0);

  answer_al_ = 0;  // ignore: DOS carries on as if it had written
  Regs ignore = Handle(0x4000, opened.ax, 4, bytes);
  EXPECT_FALSE(ignore.carry());
  EXPECT_EQ(ignore.ax, 4);

  answer_al_ = 1;  // retry, once the tab is moved
  // Lifts the protection from inside the handler, so the check that DOS repeats finds the disk
  // writable.
  on_critical_ = [&] { calls_->drives().Find(0)->set_write_protected(false); };
  Regs retry = Handle(0x4000, opened.ax, 4, bytes);
  EXPECT_FALSE(retry.carry());
  EXPECT_EQ(retry.ax, 4);
  EXPECT_FALSE(Handle(0x3E00, opened.ax).carry());
  std::ifstream in(a_.path() / "SETUP.DAT", std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "setuNEW!");
  const std::vector<std::string>& log = machine_->log().lines();
  // One log line for each of the three answers. The close adds none, because the disk is writable
  // by then.
  EXPECT_EQ(std::count_if(log.begin(), log.end(),
                          [](const std::string& l) { return l.rfind("critical A:", 0) == 0; }),
            3);
}

// The handler puts a disk into the empty drive and answers Retry, so the same open call must find
// the file without the program asking again.
TEST_F(DosCallsTest, RetryAfterTheMediumIsInserted) {
  TempDir disk;
  WriteHostFile(disk.path() / "BMOAT.EXE", "stand-in");
  InstallHandler();
  answer_al_ = 1;
  on_critical_ = [&] { EXPECT_EQ(calls_->InsertMedium('B', disk.path(), false), ""); };
  Regs r = Call(0x3D00, "B:BMOAT.EXE");
  EXPECT_FALSE(r.carry());
  // A single call of the handler shows that the first retry already saw the new medium.
  EXPECT_EQ(seen_.size(), 1u);
  const std::vector<std::string>& log = machine_->log().lines();
  EXPECT_NE(std::find_if(log.begin(), log.end(),
                         [](const std::string& l) { return l.rfind("media B: inserted", 0) == 0; }),
            log.end());
  EXPECT_EQ(calls_->EjectMedium('B'), "");
  EXPECT_EQ(machine_->log().lines().back(), "media B: ejected");
}

// Needs a running process to end, so the failing call is made inside PROBE.
TEST_F(DosCallsTest, AbortEndsTheProgramWithTypeTwo) {
  InstallHandler();
  answer_al_ = 2;
  bool after = false;
  program = [&] {
    Call(0x3D00, "B:SETUP.DAT");
    // Reached only if the open returned to the program, which Abort must prevent.
    after = true;
  };
  ExecResult result = KernelOf(*machine_).RunCommand("C:PROBE");
  // Starting the program worked, so error is 0; how it ended is in type, where 2 stands for the
  // abort.
  EXPECT_EQ(result.error, 0);
  EXPECT_EQ(result.type, 2);
  EXPECT_FALSE(after);
}

// With no handler set, the kernel asks on the screen and takes the answer from the keyboard. The
// program runs as PROBE so that the call comes from a process, and its results are carried out in
// ax and carry.
TEST_F(DosCallsTest, WithoutAHandlerTheKernelPromptsAndTakesTheKey) {
  auto keys = std::make_shared<QueueKeySource>();
  // The first key retries while B: is still empty, which brings the prompt up again; the second
  // ends the call with Fail.
  keys->Key(0x1372).Key(0x2166);  // r, then f
  machine_->keyboard().SetSource(keys);
  uint16_t ax = 0;
  bool carry = false;
  program = [&] {
    Regs r = Call(0x3D00, "B:SETUP.DAT");
    ax = r.ax;
    carry = r.carry();
  };
  ExecResult result = KernelOf(*machine_).RunCommand("C:PROBE");
  // After Fail the program carries on and ends normally, so the type is 0, not 2.
  EXPECT_EQ(result.type, 0);
  EXPECT_TRUE(carry);
  EXPECT_EQ(ax, 3);
  const std::string prompt = "\r\nNot ready error reading drive B\r\nAbort, Retry, Fail?";
  // The prompt appears once for each key, and the answer is echoed in upper case.
  EXPECT_EQ(KernelOf(*machine_).transcript(), prompt + "R\r\n" + prompt + "F\r\n");
}

// Checks the path the kernel uses to load programs, first directly and then by running a command.
TEST_F(DosCallsTest, LoadsProgramsFromTheDrives) {
  std::vector<uint8_t> bytes;
  EXPECT_EQ(calls_->ReadProgramFile("C:\\PROBE.EXE", bytes), 0);
  EXPECT_EQ(bytes.size(), fs::file_size(c_.path() / "PROBE.EXE"));
  EXPECT_EQ(calls_->ReadProgramFile("C:\\NONE.EXE", bytes), 2);
  EXPECT_EQ(calls_->ReadProgramFile("C:\\NOPE\\X.EXE", bytes), 3);
  EXPECT_EQ(calls_->ReadProgramFile("C:\\QVMAIN", bytes), 5);
  // A device opens without a file behind it, which ReadProgramFile reports as "file not found".
  EXPECT_EQ(calls_->ReadProgramFile("CON", bytes), 2);
  bool ran = false;
  program = [&] { ran = true; };
  // The name has neither drive nor extension, so it must be found as PROBE.EXE on the current
  // drive, C:.
  EXPECT_EQ(KernelOf(*machine_).RunCommand("PROBE").error, 0);
  EXPECT_TRUE(ran);
}

}  // namespace
}  // namespace pc
