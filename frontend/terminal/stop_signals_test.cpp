#include "frontend/terminal/stop_signals.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <csignal>
#include <string>

#include "harness/fat_tools.h"
#include "harness/test_pc.h"
#include "pc/drives/dos_stamp.h"
#include "pc/drives/fat_format.h"

namespace frontend {
namespace {

using harness::ReadHostFile;
using harness::RunTool;

// A program writes a file on a folder A: and one on an image C:, keeps both open, is sent SIGTERM
// and goes on working. The run ends at its next DOS call as a stop signal ends it on the terminal,
// and DOS gives back what the program held: both files closed, stamped and whole.
TEST(StopSignals, AHeadlessRunEndsInOrderOnASignal) {
  QV_NEED_TOOL(fsck, "fsck.fat");
  harness::PcBuilder b;
  const std::filesystem::path a = b.Drive('A');
  const std::filesystem::path image = b.Folder("images") / "c.img";
  ASSERT_EQ(pc::WriteBlankImage(image, pc::FloppyLayout(pc::FloppyFormat::k1440K), {}), "");
  b.Configure('C', harness::Config(pc::DriveKind::kHard, image));
  const std::string text = "written before the stop\r\n";
  bool went_on = false;
  b.AddProgram('A', "STOPME.EXE", "stopme", [&](pc::ProgramContext& ctx) {
    for (const char* path : {"A:\\OUT.TXT", "C:\\OUT.TXT"}) {
      pc::AsciizName name(path);
      pc::Regs made = pc::DosCall(ctx.machine, pc::WithName(0x3C00, name));
      ASSERT_FALSE(made.carry()) << path;
      std::string bytes = text;
      pc::Regs write{.ax = 0x4000, .bx = made.ax, .cx = static_cast<uint16_t>(bytes.size())};
      write.ds_host = reinterpret_cast<uint8_t*>(bytes.data());
      ASSERT_EQ(pc::DosCall(ctx.machine, write).ax, bytes.size()) << path;
    }
    std::raise(SIGTERM);
    pc::DosCall(ctx.machine, pc::Regs{.ax = 0x3000});
    went_on = true;
  });
  {
    StopSignals signals;
    {
      auto m = b.Build();
      signals.EndRunsOn(*m);
      try {
        pc::KernelOf(*m).RunCommand("STOPME");
        ADD_FAILURE() << "the run did not stop";
      } catch (const RunQuit& q) {
        EXPECT_EQ(q.reason, "stopped by SIGTERM");
      }
      EXPECT_FALSE(went_on);
      EXPECT_EQ(signals.pending(), SIGTERM);
      EXPECT_EQ(m->log().lines().back(), "end STOPME.EXE abandoned");
    }
  }
  EXPECT_EQ(ReadHostFile(a / "OUT.TXT"), text);
  struct stat st {};
  ASSERT_EQ(stat((a / "OUT.TXT").c_str(), &st), 0);
  EXPECT_EQ(st.st_mtim.tv_sec, pc::DosStampToUnixSeconds(pc::MakeDosStamp(1994, 3, 15, 9, 30, 0)));
  harness::ToolRun checked = RunTool(fsck, {"-n", image.string()});
  EXPECT_EQ(checked.exit_code, 0) << checked.output;
  QV_NEED_TOOL(mtype, "mtype");
  EXPECT_EQ(RunTool(mtype, {"-i", image.string(), "::OUT.TXT"}).output, text);
}

}  // namespace
}  // namespace frontend
