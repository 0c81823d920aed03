#include "ui/console_dos.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "harness/ui_pc.h"
#include "pc/dosfs/dos_file_calls.h"
#include "pc/drives/drive.h"
#include "pc/drives/host_folder.h"

namespace ui {
namespace {

using harness::ProgramPc;
using harness::TestPc;

TEST(CommandTail, LeadingBlanksGoAndLettersBecomeCapitals) {
  std::string tail;
  ProgramPc p([&](Screen& s) { tail = CommandTail(s); });
  p.Run("   /qv  c:\\x y");
  EXPECT_EQ(tail, "/QV  C:\\X Y");
  p.Run("");
  EXPECT_EQ(tail, "");
}

TEST(EndProgram, EndsWithReturnCodeZero) {
  bool went_on = false;
  ProgramPc p([&](Screen& s) {
    EndProgram(s);
    went_on = true;
  });
  const pc::ExecResult r = p.Run();
  EXPECT_EQ(r.code, 0);
  EXPECT_FALSE(went_on);
}

TEST(FreeSpace, FreeMemoryIsDossLargestBlock) {
  TestPc t;
  const uint32_t before = FreeMemory(t.s());
  EXPECT_GT(before, 500u * 1024);
  pc::Regs r;
  r.set_ah(0x48);
  r.bx = 0x100;
  t.m().Int(0x21, r);
  ASSERT_FALSE(r.carry());
  EXPECT_EQ(FreeMemory(t.s()), before - 0x101 * 16);  // the block and its control block
  EXPECT_EQ(FreeStringStorage(t.s()), kStringSpaceBytes);
  t.s().string_space_bytes = 2000;
  EXPECT_EQ(FreeStringStorage(t.s()), 2000u);
}

// A PC whose drive C: is a hard disk on a host folder, current drive C:.
class HardDiskPc : public TestPc {
 public:
  HardDiskPc() {
    folder_ = builder.Drive('C');
    pc::DriveTable drives(pc::HostFolders());
    pc::DriveConfig config;
    config.kind = pc::DriveKind::kHard;
    config.path = folder_;
    EXPECT_EQ(drives.Configure('C', config), "");
    pc::KernelOf(*machine).SetDriveLayer(
        std::make_unique<pc::DosFileCalls>(*machine, std::move(drives)));
    pc::Regs r;
    r.ax = 0x0E02;
    r.dx = 2;
    machine->Int(0x21, r);
  }

  void Write(const std::string& path) {
    std::filesystem::create_directories((folder_ / path).parent_path());
    std::ofstream(folder_ / path) << "x";
  }
  bool Exists(const std::string& path) const { return std::filesystem::exists(folder_ / path); }
  std::string CurrentDir(uint8_t drive = 0) {
    uint8_t buf[64] = {};
    pc::Regs r;
    r.set_ah(0x47);
    r.set_dl(drive);
    r.ds_host = buf;
    r.si = 0;
    machine->Int(0x21, r);
    return reinterpret_cast<const char*>(buf);
  }

 private:
  std::filesystem::path folder_;
};

TEST(EraseFile, DeletesEveryMatchAndNothingElse) {
  HardDiskPc t;
  for (const char* f : {"QVMAIN/QVPROF", "QVMAIN/QVUSERS.DBF", "QVMAIN/QVLOG", "QVMAIN/README.TXT",
                        "QVMAIN/SUB/QVPROF", "QVPROF"})
    t.Write(f);
  EXPECT_EQ(EraseFile(t.s(), "C:\\QVMAIN\\QV*.*"), 0);
  EXPECT_FALSE(t.Exists("QVMAIN/QVPROF"));
  EXPECT_FALSE(t.Exists("QVMAIN/QVUSERS.DBF"));
  EXPECT_FALSE(t.Exists("QVMAIN/QVLOG"));
  EXPECT_TRUE(t.Exists("QVMAIN/README.TXT"));
  EXPECT_TRUE(t.Exists("QVMAIN/SUB/QVPROF"));
  EXPECT_TRUE(t.Exists("QVPROF"));
  EXPECT_EQ(EraseFile(t.s(), "C:\\QVMAIN\\README.TXT"), 0);
  EXPECT_FALSE(t.Exists("QVMAIN/README.TXT"));
  EXPECT_EQ(EraseFile(t.s(), "QVPROF"), 0);  // the current directory of the current drive
  EXPECT_FALSE(t.Exists("QVPROF"));
}

TEST(EraseFile, RefusalsAndMissesComeBackAsDosErrors) {
  HardDiskPc t;
  t.Write("A.BAK");
  t.Write("B.BAK");
  std::string name = "A.BAK";
  name.push_back('\0');
  pc::Regs r;
  r.ax = 0x4301;
  r.cx = 0x01;  // read-only
  r.ds_host = reinterpret_cast<uint8_t*>(name.data());
  t.m().Int(0x21, r);
  ASSERT_FALSE(r.carry());
  EXPECT_EQ(EraseFile(t.s(), "*.BAK"), 5);
  EXPECT_TRUE(t.Exists("A.BAK"));
  EXPECT_FALSE(t.Exists("B.BAK"));  // the other match is still deleted
  EXPECT_EQ(EraseFile(t.s(), "*.TMP"), 18);
  EXPECT_EQ(EraseFile(t.s(), "C:\\NODIR\\*.*"), 3);
}

TEST(EraseFile, LeavesTheProgramsDtaAsItWas) {
  HardDiskPc t;
  t.Write("X.TMP");
  pc::Regs set;
  set.set_ah(0x1A);
  set.ds = 0x1234;
  set.dx = 0x0080;
  t.m().Int(0x21, set);
  EXPECT_EQ(EraseFile(t.s(), "*.TMP"), 0);
  pc::Regs get;
  get.set_ah(0x2F);
  t.m().Int(0x21, get);
  EXPECT_EQ(get.es, 0x1234);
  EXPECT_EQ(get.bx, 0x0080);
  EXPECT_EQ(get.es_host, nullptr);
}

TEST(ChangeDir, MakesThePathCurrentOnItsDrive) {
  HardDiskPc t;
  t.Write("QVMAIN/SUB/F");
  EXPECT_EQ(ChangeDir(t.s(), "C:\\QVMAIN"), 0);
  EXPECT_EQ(t.CurrentDir(), "QVMAIN");
  EXPECT_EQ(ChangeDir(t.s(), "SUB"), 0);
  EXPECT_EQ(t.CurrentDir(), "QVMAIN\\SUB");
  EXPECT_EQ(ChangeDir(t.s(), "\\NOWHERE"), 3);
  EXPECT_EQ(t.CurrentDir(), "QVMAIN\\SUB");
  EXPECT_EQ(ChangeDir(t.s(), "\\"), 0);
  EXPECT_EQ(t.CurrentDir(), "");
}

}  // namespace
}  // namespace ui
