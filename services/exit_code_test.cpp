#include "services/exit_code.h"

#include <gtest/gtest.h>

#include <vector>

#include "harness/test_pc.h"

namespace services {
namespace {

using harness::Dos;

// Runs a program that calls SetExitCode with each code in turn and then ends as `end` says.
pc::ExecResult RunSettingCodes(std::vector<int16_t> codes,
                               std::function<void(pc::Machine&)> end = nullptr) {
  harness::PcBuilder b;
  b.AddProgram('A', "P.EXE", "p", [&](pc::ProgramContext& ctx) {
    Services s(ctx.machine, ctx.psp);
    for (int16_t c : codes) SetExitCode(s, c);
    if (end) end(ctx.machine);
  });
  auto m = b.Build();
  pc::ExecResult res = pc::KernelOf(*m).RunCommand("A:P");
  EXPECT_EQ(Dos(*m, pc::Regs{.ax = 0x4D00}).al(), res.code);
  return res;
}

TEST(ExitCode, EveryEndThrough4ChCarriesTheLastCodesLowByte) {
  struct Case {
    const char* what;
    std::vector<int16_t> codes;
    std::function<void(pc::Machine&)> end;
    uint8_t expected;
  } cases[] = {
      {"normal end after 2 then 195", {2, 195}, nullptr, 195},
      {"387 (183h) gives its low byte", {387}, nullptr, 131},
      {"4Ch with its own code", {2, 195}, [](pc::Machine& m) { Dos(m, {.ax = 0x4C07}); }, 195},
      {"-1 gives 255", {-1}, nullptr, 255},
      {"no SetExitCode: the program's own code",
       {},
       [](pc::Machine& m) { Dos(m, {.ax = 0x4C07}); },
       7},
  };
  for (const auto& c : cases) {
    pc::ExecResult res = RunSettingCodes(c.codes, c.end);
    EXPECT_EQ(res.code, c.expected) << c.what;
    EXPECT_EQ(res.type, 0) << c.what;
  }
}

TEST(ExitCode, HookPassesOtherCallsUnchangedAndIsGoneAfterTheEnd) {
  harness::PcBuilder b;
  pc::FarPtr during;
  b.AddProgram('A', "P.EXE", "p", [&](pc::ProgramContext& ctx) {
    pc::Machine& m = ctx.machine;
    Services s(m, ctx.psp);
    pc::Regs before_version = Dos(m, {.ax = 0x3000});
    SetExitCode(s, 9);
    SetExitCode(s, 10);  // installs nothing more
    pc::Regs v = Dos(m, {.ax = 0x3521});
    during = {v.es, v.bx};
    EXPECT_EQ(m.HandlerName(during), "QVCOPY exit-code hook");
    pc::Regs version = Dos(m, {.ax = 0x3000});
    EXPECT_EQ(version.ax, before_version.ax);
    // A failing call keeps its carry and error code through the hook.
    pc::Regs bad = Dos(m, {.ax = 0x4900, .es = 0x1234});
    EXPECT_TRUE(bad.carry());
    EXPECT_EQ(bad.ax, 9);
    // So do vectors set and read through it.
    Dos(m, {.ax = 0x2560, .dx = 0x5678, .ds = 0x1234});
    pc::Regs v60 = Dos(m, {.ax = 0x3560});
    EXPECT_EQ(v60.es, 0x1234);
    EXPECT_EQ(v60.bx, 0x5678);
  });
  auto m = b.Build();
  pc::FarPtr dos21 = m->GetVector(0x21);
  pc::ExecResult res = pc::KernelOf(*m).RunCommand("A:P");
  EXPECT_EQ(res.code, 10);
  EXPECT_NE(during, dos21);
  EXPECT_EQ(m->GetVector(0x21), dos21);
  // The hook put DOS's vector back itself: the kernel found nothing left pointing into P.
  for (const auto& line : m->log().lines())
    EXPECT_EQ(line.find("left pointing"), std::string::npos);
}

}  // namespace
}  // namespace services
