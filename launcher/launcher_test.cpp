#include "launcher/launcher.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/launcher_switch.h"
#include "harness/test_pc.h"
#include "pc/psp.h"

namespace launcher {
namespace {

using harness::Dos;
using harness::PcBuilder;

const std::string kLoading = "Loading...";
const std::string kPrefix = "\a\r\n\r\n";
const std::string kSuffix =
    " error loading installation program.\r\n\r\n"
    "Quorvane has not been properly installed.  Please correct the problem\r\n"
    "and try again.  If you cannot resolve the problem, contact technical support.\r\n";

void Exit(pc::Machine& m, uint8_t code) {
  Dos(m, pc::Regs{.ax = static_cast<uint16_t>(0x4C00 | code)});
}

// PSP:80h as the program found it: count byte, text, CR.
std::string RawTail(pc::Machine& m, uint16_t psp) {
  uint32_t at = (uint32_t{psp} << 4) + pc::psp::kTail;
  std::string s;
  for (uint32_t i = 0; i < uint32_t{m.memory().Read8(at)} + 2u; ++i)
    s.push_back(static_cast<char>(m.memory().Read8(at + i)));
  return s;
}

std::string Tail(std::string_view text) {
  return std::string(1, static_cast<char>(text.size())) + std::string(text) + "\r";
}

std::vector<std::string> Loads(pc::Machine& m) {
  std::vector<std::string> names;
  for (const std::string& line : m.log().lines())
    if (line.rfind("load ", 0) == 0) names.push_back(line.substr(5, line.find(' ', 5) - 5));
  return names;
}

// A PC with INSTALL.EXE on A: and stand-ins for its two children that record what they saw.
struct ProductPc {
  PcBuilder b;
  uint8_t qvcopy_code = 2;
  uint8_t bmoat_code = 0;
  std::string qvcopy_tail;
  std::vector<std::string> bmoat_tails;
  uint16_t parent_psp = 0;
  uint16_t parent_block_paras = 0;
  uint8_t block_after_parent_signature = 0;
  uint16_t block_after_parent_owner = 0xFFFF;
  std::unique_ptr<pc::Machine> m;

  ProductPc() {
    pc::ProgramInfo install = InstallProgram();
    b.AddProgram('A', "INSTALL.EXE", install.tag, install.entry, install.layout);
  }

  void AddQvcopy(char drive = 'A', pc::ProgramLayout layout = {}) {
    b.AddProgram(
        drive, "QVCOPY.EXE", "test-qvcopy",
        [this](pc::ProgramContext& ctx) {
          pc::Memory& mem = ctx.machine.memory();
          qvcopy_tail = RawTail(ctx.machine, ctx.psp);
          parent_psp = mem.Read16((uint32_t{ctx.psp} << 4) + pc::psp::kParent);
          uint32_t mcb = (uint32_t{parent_psp} - 1) << 4;
          parent_block_paras = mem.Read16(mcb + pc::mcb::kSize);
          uint32_t next = mcb + ((uint32_t{parent_block_paras} + 1) << 4);
          block_after_parent_signature = mem.Read8(next);
          block_after_parent_owner = mem.Read16(next + pc::mcb::kOwner);
          Exit(ctx.machine, qvcopy_code);
        },
        layout);
  }

  void AddBmoat(char drive = 'A') {
    b.AddProgram(drive, "BMOAT.EXE", "test-bmoat", [this](pc::ProgramContext& ctx) {
      bmoat_tails.push_back(RawTail(ctx.machine, ctx.psp));
      Exit(ctx.machine, bmoat_code);
    });
  }

  pc::ExecResult Run(char current = 'A') {
    m = b.Build(current);
    return pc::KernelOf(*m).RunCommand("A:INSTALL");
  }
  const std::string& transcript() const { return pc::KernelOf(*m).transcript(); }
};

TEST(Install, DosOlderThan3GetsTheMessageAndStartsNothing) {
  struct Case {
    uint8_t major, minor;
    bool too_old;
  } cases[] = {{2, 11, true}, {0, 0, true} /* DOS 1 has no 30h */, {3, 0, false}, {3, 30, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.major) + "." + std::to_string(c.minor));
    ProductPc pc;
    pc.b.config.dos_major = c.major;
    pc.b.config.dos_minor = c.minor;
    pc.AddQvcopy();
    pc::ExecResult res = pc.Run();
    EXPECT_EQ(res.error, 0);
    EXPECT_EQ(res.code, 0);
    if (c.too_old) {
      EXPECT_EQ(pc.transcript(), "\r\nQuorvane requires DOS 3.0 or greater to install.\r\n");
      EXPECT_EQ(Loads(*pc.m), (std::vector<std::string>{"A:INSTALL.EXE"}));
    } else {
      EXPECT_EQ(pc.transcript(), kLoading);
      EXPECT_EQ(Loads(*pc.m), (std::vector<std::string>{"A:INSTALL.EXE", "QVCOPY.EXE"}));
    }
  }
}

TEST(Install, QvcopysReturnCodeDecidesWhetherAndHowBmoatRuns) {
  struct Case {
    uint8_t code;
    const char* bmoat_tail;  // nullptr: BMOAT.EXE is not started
  } cases[] = {
      {2, nullptr},    {131, "/BMI=C"},    {196, "/BMR=D"}, {163, "/BMI=c"}, {129, "/BMI=A"},
      {154, "/BMI=Z"}, {193, "/BMR=A"},    {218, "/BMR=Z"}, {250, "/BMR=z"}, {0, nullptr},
      {1, nullptr},    {3, nullptr},       {128, nullptr},  {155, "/BMI=["}, {160, "/BMI=`"},
      {192, "/BMR=@"}, {255, "/BMR=\x7F"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.code));
    ProductPc pc;
    pc.qvcopy_code = c.code;
    pc.AddQvcopy();
    pc.AddBmoat();
    pc::ExecResult res = pc.Run();
    EXPECT_EQ(res.error, 0);
    EXPECT_EQ(res.code, 0);
    EXPECT_EQ(pc.qvcopy_tail, Tail(common::LauncherSwitch));
    EXPECT_EQ(pc.transcript(), kLoading);
    if (c.bmoat_tail) {
      EXPECT_EQ(pc.bmoat_tails, (std::vector<std::string>{Tail(c.bmoat_tail)}));
    } else {
      EXPECT_TRUE(pc.bmoat_tails.empty());
    }
  }
}

TEST(Install, EndsWhateverBmoatReturns) {
  for (uint8_t bmoat_code : {2, 0, 131}) {
    SCOPED_TRACE(static_cast<int>(bmoat_code));
    ProductPc pc;
    pc.qvcopy_code = 131;
    pc.bmoat_code = bmoat_code;
    pc.AddQvcopy();
    pc.AddBmoat();
    pc::ExecResult res = pc.Run();
    EXPECT_EQ(res.code, 0);
    EXPECT_EQ(pc.bmoat_tails.size(), 1u);
    EXPECT_EQ(Loads(*pc.m), (std::vector<std::string>{"A:INSTALL.EXE", "QVCOPY.EXE", "BMOAT.EXE"}));
    EXPECT_EQ(pc.transcript(), kLoading);
  }
}

TEST(Install, KeepsExactlyItsImageAndStackWhileQvcopyRuns) {
  ProductPc pc;
  pc.AddQvcopy();
  pc.Run();
  EXPECT_EQ(pc.parent_block_paras, 283);  // 4,528 bytes from the PSP to the top of the stack
  EXPECT_EQ(pc.block_after_parent_signature, pc::mcb::kMore);
  EXPECT_NE(pc.block_after_parent_owner, pc.parent_psp);
}

TEST(Install, LoadFailuresAreReportedWithTheDosText) {
  enum class Setup { kStartedFromAWithCCurrent, kQvcopyTooBig, kQvcopyNoProgram, kBmoatMissing };
  struct Case {
    Setup setup;
    const char* text;
    std::vector<std::string> loads;
  };
  const Case cases[] = {
      {Setup::kStartedFromAWithCCurrent, "File not found", {"A:INSTALL.EXE", "QVCOPY.EXE"}},
      {Setup::kQvcopyTooBig, "Insufficient memory", {"A:INSTALL.EXE", "QVCOPY.EXE"}},
      {Setup::kQvcopyNoProgram, "Invalid format", {"A:INSTALL.EXE", "QVCOPY.EXE"}},
      {Setup::kBmoatMissing, "File not found", {"A:INSTALL.EXE", "QVCOPY.EXE", "BMOAT.EXE"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.setup));
    ProductPc pc;
    char current = 'A';
    switch (c.setup) {
      case Setup::kStartedFromAWithCCurrent:
        pc.AddQvcopy();  // on A: only
        pc.b.Drive('C');
        current = 'C';
        break;
      case Setup::kQvcopyTooBig: {
        pc::ProgramLayout huge;
        huge.min_extra_paras = 0xA000;
        pc.AddQvcopy('A', huge);
        break;
      }
      case Setup::kQvcopyNoProgram:
        pc.b.WriteFile('A', "QVCOPY.EXE", {'M', 'Z', 0});
        break;
      case Setup::kBmoatMissing:
        pc.qvcopy_code = 131;
        pc.AddQvcopy();
        break;
    }
    pc::ExecResult res = pc.Run(current);
    EXPECT_EQ(res.error, 0);
    EXPECT_EQ(res.code, 0);
    EXPECT_EQ(pc.transcript(), kLoading + kPrefix + c.text + kSuffix);
    EXPECT_EQ(Loads(*pc.m), c.loads);
  }
}

TEST(ShrinkMemory, StackTermRoundsUpAndOverflowsToOneSegment) {
  struct Case {
    uint16_t stack_top;
    uint16_t paras;
  } cases[] = {
      {0x0000, 0x65},          {0x0001, 0x66},          {0xFFF0, 0x65 + 0x0FFF},
      {0xFFF1, 0x65 + 0x1000}, {0xFFFF, 0x65 + 0x1000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stack_top);
    EXPECT_EQ(ParagraphsToKeep(0x1065, 0x1000, c.stack_top), c.paras);
  }
}

// The launcher in a block that cannot grow to what it must keep: its data fits, its stack does
// not, and a block of someone else's lies a little above it.
TEST(ShrinkMemory, FailureSetsTheBlockBackAndStopsTheLauncher) {
  PcBuilder b;
  pc::ProgramInfo install = InstallProgram();
  const uint16_t cramped = kKeepParas - kStackBytes / 16 + 4;
  uint16_t size_after_failure = 0, error = 0;
  bool shrunk = true;
  b.AddProgram(
      'A', "CRAMPED.EXE", "cramped",
      [&](pc::ProgramContext& ctx) {
        pc::Machine& m = ctx.machine;
        uint32_t mcb = (uint32_t{ctx.psp} - 1) << 4;
        ASSERT_FALSE(Dos(m, pc::Regs{.ax = 0x4A00, .bx = kKeepParas - 10, .es = ctx.psp}).carry());
        uint16_t rest = Dos(m, pc::Regs{.ax = 0x4800, .bx = 0xFFFF}).bx;
        pc::Regs other = Dos(m, pc::Regs{.ax = 0x4800, .bx = rest});
        ASSERT_FALSE(other.carry());
        ASSERT_EQ(other.ax, ctx.psp + kKeepParas - 10 + 1);
        ASSERT_FALSE(Dos(m, pc::Regs{.ax = 0x4A00, .bx = cramped, .es = ctx.psp}).carry());

        Launcher l(ctx);
        shrunk = ShrinkMemory(l);
        error = l.last_dos_error;
        size_after_failure = m.memory().Read16(mcb + pc::mcb::kSize);
        RunInstall(ctx);
      },
      install.layout);
  auto m = b.Build();
  pc::KernelOf(*m).RunCommand("CRAMPED");
  EXPECT_FALSE(shrunk);
  EXPECT_EQ(error, 8);
  EXPECT_EQ(size_after_failure, cramped);
  EXPECT_EQ(pc::KernelOf(*m).transcript(), "Loading...\r\nBad shrink. Try again.\r\n");
  EXPECT_EQ(Loads(*m), (std::vector<std::string>{"CRAMPED.EXE"}));
}

// Runs body as a program with the launcher's layout, with a Launcher of its own.
void RunAsLauncher(PcBuilder& b, std::function<void(Launcher&)> body,
                   std::unique_ptr<pc::Machine>& m) {
  b.AddProgram(
      'A', "L.EXE", "launcher-under-test",
      [body](pc::ProgramContext& ctx) {
        Launcher l(ctx);
        body(l);
      },
      InstallProgram().layout);
  m = b.Build();
  pc::KernelOf(*m).RunCommand("L");
}

TEST(LaunchChild, PutsBackWhatTheChildDisturbed) {
  PcBuilder b;
  b.AddProgram('A', "CHILD.EXE", "child", [](pc::ProgramContext& ctx) {
    pc::Machine& m = ctx.machine;
    Dos(m, pc::Regs{.ax = 0x3301, .dx = 1});
    uint16_t parent = m.memory().Read16((uint32_t{ctx.psp} << 4) + pc::psp::kParent);
    uint16_t parent_ds = static_cast<uint16_t>(parent + kPspParas + kCodeParas);
    m.memory().Write16(pc::FarPtr{parent_ds, kDataImage.at.stack_copy}, 0x1234);
    Exit(m, 0x85);
  });
  LaunchResult res;
  Cpu before, after;
  pc::FarPtr dta_before, dta_after;
  uint8_t break_after = 0xFF;
  std::unique_ptr<pc::Machine> m;
  RunAsLauncher(
      b,
      [&](Launcher& l) {
        ASSERT_TRUE(ShrinkMemory(l));
        pc::Regs d = Dos(l.machine, pc::Regs{.ax = 0x2F00});
        dta_before = {d.es, d.bx};
        before = l.cpu;
        std::string name = "CHILD.EXE";
        pc::FarPtr at{l.cpu.ds, kDataParas * 16};  // the bottom of the launcher's idle stack
        for (size_t i = 0; i <= name.size(); ++i)
          l.machine.memory().Write8(pc::FarPtr{at.seg, static_cast<uint16_t>(at.off + i)},
                                    i < name.size() ? static_cast<uint8_t>(name[i]) : 0);
        res = LaunchChild(l, at, l.Data(kDataImage.at.launcher_switch));
        after = l.cpu;
        d = Dos(l.machine, pc::Regs{.ax = 0x2F00});
        dta_after = {d.es, d.bx};
        break_after = Dos(l.machine, pc::Regs{.ax = 0x3300}).dl();
      },
      m);
  EXPECT_TRUE(res.loaded);
  EXPECT_EQ(res.return_code, 0x85);
  EXPECT_EQ(after.ds, before.ds);
  EXPECT_EQ(after.ss, before.ss);  // from the second copy: the child broke the first
  EXPECT_EQ(after.sp, before.sp);
  EXPECT_EQ(dta_after, dta_before);
  EXPECT_EQ(break_after, 0);
}

TEST(LaunchChild, ALongTailIsCutSoThatItsCarriageReturnFits) {
  PcBuilder b;
  std::string seen;
  b.AddProgram('A', "QVCOPY.EXE", "child",
               [&](pc::ProgramContext& ctx) { seen = RawTail(ctx.machine, ctx.psp); });
  std::unique_ptr<pc::Machine> m;
  RunAsLauncher(
      b,
      [](Launcher& l) {
        ASSERT_TRUE(ShrinkMemory(l));
        pc::FarPtr at{l.cpu.ds, kDataParas * 16};
        for (uint16_t i = 0; i <= 200; ++i)
          l.machine.memory().Write8(pc::FarPtr{at.seg, static_cast<uint16_t>(at.off + i)},
                                    i < 200 ? 'X' : 0);
        LaunchChild(l, l.Data(kDataImage.at.qvcopy_name), at);
      },
      m);
  EXPECT_EQ(seen, Tail(std::string(126, 'X')));
}

TEST(ErrorReport, DosTextOrThePrefixAgain) {
  struct Case {
    uint16_t error;
    const char* text;  // nullptr: no text
  } cases[] = {
      {1, "Invalid function number"},
      {2, "File not found"},
      {5, "Access denied"},
      {8, "Insufficient memory"},
      {13, "Invalid data"},
      {14, nullptr},
      {15, "Invalid drive was specified"},
      {36, "Sharing buffer overflow"},
      {37, nullptr},
      {49, nullptr},
      {50, "Network request not supported"},
      {65, "Access denied"},
      {72, "Print or disk redirection is paused"},
      {73, nullptr},
      {79, nullptr},
      {80, "File exists"},
      {81, nullptr},
      {82, "Cannot make"},
      {88, "Network write fault"},
      {89, nullptr},
      {0, nullptr},
      {0xFFFF, nullptr},
  };
  PcBuilder b;
  std::vector<std::string> reports;
  std::unique_ptr<pc::Machine> m;
  RunAsLauncher(
      b,
      [&](Launcher& l) {
        const std::string& out = pc::KernelOf(l.machine).transcript();
        for (const Case& c : cases) {
          size_t start = out.size();
          l.last_dos_error = c.error;
          ReportLoadError(l);
          reports.push_back(out.substr(start));
        }
      },
      m);
  ASSERT_EQ(reports.size(), std::size(cases));
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].error);
    EXPECT_EQ(reports[i], kPrefix + (cases[i].text ? cases[i].text : kPrefix) + kSuffix);
  }
}

TEST(ErrorReport, ErrorTextTableIsAChainOfThreeRangesInMemory) {
  PcBuilder b;
  std::vector<std::vector<uint16_t>> ranges;  // first, count
  std::unique_ptr<pc::Machine> m;
  RunAsLauncher(
      b,
      [&](Launcher& l) {
        uint16_t at = kDataImage.at.error_text_table;
        while (at != 0xFFFF && ranges.size() < 4) {
          pc::Memory& mem = l.machine.memory();
          ranges.push_back({mem.Read16(l.Data(at + 2)), mem.Read16(l.Data(at + 4))});
          at = mem.Read16(l.Data(at));
        }
      },
      m);
  EXPECT_EQ(ranges, (std::vector<std::vector<uint16_t>>{{1, 36}, {50, 23}, {80, 9}}));
}

}  // namespace
}  // namespace launcher
