/*
 * Exercises the kernel's critical-error path by calling RaiseCriticalError directly or, in one
 * test, by writing to a drive whose disk has been taken out. The answer comes either from queued
 * keys read by the default INT 24h handler or from a handler that a test installs in vector 24h.
 * Checks then follow the answer through the returned enum, the extended error, the log and the
 * termination type. Each test builds its own machine, so vectors, transcript and error state start
 * fresh.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "harness/test_pc.h"

namespace pc {
namespace {

using harness::Dos;
using harness::PcBuilder;

TEST(CriticalError, DefaultHandlerPromptsOnTheConsoleAndTakesTheKey) {
  struct Case {
    uint16_t key;
    CriticalAnswer answer;
  } cases[] = {
      {0x1372, CriticalAnswer::kRetry},   // r
      {0x2166, CriticalAnswer::kFail},    // f
      {0x1769, CriticalAnswer::kIgnore},  // i
  };
  for (const auto& c : cases) {
    PcBuilder b;
    auto m = b.Build();
    auto keys = std::make_shared<QueueKeySource>();
    // 0x78 is upper-cased to 'X', which matches no choice, so the handler loops without echoing it
    // or repeating the prompt; the transcript below therefore holds one prompt and one key.
    keys->Key(0x2D78).Key(c.key);  // x is no answer: asked again
    m->keyboard().SetSource(keys);
    CriticalError e;
    e.drive = 0;
    e.code = 2;
    e.allow_ignore = true;
    EXPECT_EQ(KernelOf(*m).RaiseCriticalError(e), c.answer);
    // Clearing bit 5 gives the upper-case echo: 0x1372 & 0xDF is 0x52, 'R'.
    EXPECT_EQ(KernelOf(*m).transcript(),
              std::string("\r\nNot ready error reading drive A\r\nAbort, Retry, Ignore, Fail?") +
                  static_cast<char>(c.key & 0xDF) + "\r\n");
  }
}

TEST(CriticalError, ProgramHandlerSeesDosRegistersAndItsAnswerIsObeyed) {
  struct Case {
    uint8_t al;
    bool allow_ignore, allow_retry, allow_fail;
    CriticalAnswer expected;
  } cases[] = {
      {0, true, true, true, CriticalAnswer::kIgnore},
      {0, false, true, true, CriticalAnswer::kFail},  // ignore not allowed: fail
      {1, true, true, true, CriticalAnswer::kRetry},
      {1, true, false, true, CriticalAnswer::kFail},  // retry not allowed: fail
      {3, true, true, true, CriticalAnswer::kFail},
  };
  for (const auto& c : cases) {
    PcBuilder b;
    auto m = b.Build();
    Regs seen;
    uint16_t ext_inside = 0;
    FarPtr h = m->RegisterHandler(
        [&](Regs& r) {
          // The registers are copied before set_al overwrites AL, which still holds the drive
          // number here.
          seen = r;
          // The extended error is set before INT 24h is raised, so function 59h already reports 19
          // + code 0 = 19 inside the handler.
          ext_inside = Dos(*m, Regs{.ax = 0x5900}).ax;
          r.set_al(c.al);
        },
        0, "test int24");
    m->SetVector(0x24, h);
    CriticalError e;
    e.drive = 1;
    e.code = 0;  // write-protected
    e.write = true;
    e.area = 3;
    e.allow_ignore = c.allow_ignore;
    e.allow_retry = c.allow_retry;
    e.allow_fail = c.allow_fail;
    EXPECT_EQ(KernelOf(*m).RaiseCriticalError(e), c.expected);
    // 0x06 is area 3 shifted left by one and 0x01 is the write flag; with all three answers
    // allowed AH is 0x3F.
    uint8_t ah = static_cast<uint8_t>((c.allow_ignore ? 0x20 : 0) | (c.allow_retry ? 0x10 : 0) |
                                      (c.allow_fail ? 0x08 : 0) | 0x06 | 0x01);
    EXPECT_EQ(seen.ah(), ah);
    EXPECT_EQ(seen.al(), 1);
    EXPECT_EQ(seen.di & 0xFF, 0);
    EXPECT_EQ(ext_inside, 19);
    // A fail answer replaces the device error with 83, including when a disallowed ignore or retry
    // was turned into fail.
    if (c.expected == CriticalAnswer::kFail) {
      EXPECT_EQ(Dos(*m, Regs{.ax = 0x5900}).ax, 83);  // fail on INT 24h
    }
    EXPECT_NE(m->log().lines().back().find("critical B: code 0 answer"), std::string::npos);
  }
}

TEST(CriticalError, AbortEndsTheProgramWithTerminationType2) {
  PcBuilder b;
  b.AddProgram('A', "P.EXE", "p", [](ProgramContext& ctx) {
    FarPtr h = ctx.machine.RegisterHandler([](Regs& r) { r.set_al(2); }, ctx.psp, "abort");
    // Function 25h with AL = 24h points the vector at DS:DX.
    Dos(ctx.machine, Regs{.ax = 0x2524, .dx = h.off, .ds = h.seg});
    CriticalError e;
    KernelOf(ctx.machine).RaiseCriticalError(e);
    ADD_FAILURE() << "abort returned";
  });
  auto m = b.Build();
  ExecResult res = KernelOf(*m).RunCommand("P");
  EXPECT_EQ(res.type, 2);
  EXPECT_EQ(Dos(*m, Regs{.ax = 0x4D00}).ah(), 2);
}

TEST(CriticalError, AbortWhileDosClosesTheEndingProgramsFilesFails) {
  // A written file is open when the disk goes and the user answers Abort; closing it as the
  // program ends meets the empty drive again, and that Abort cannot end the program twice.
  PcBuilder b;
  b.Drive('C');
  b.AddProgram('A', "P.EXE", "p", [&b](ProgramContext& ctx) {
    char name[] = "C:\\X";
    Regs create{.ax = 0x3C00};
    create.ds_host = reinterpret_cast<uint8_t*>(name);
    Regs made = Dos(ctx.machine, create);
    ASSERT_FALSE(made.carry());
    Regs write{.ax = 0x4000, .bx = made.ax, .cx = 1};
    // The name buffer doubles as data: with CX = 1 the byte written is its 'C'.
    write.ds_host = reinterpret_cast<uint8_t*>(name);
    Dos(ctx.machine, write);
    // Drives count from 0 = A, so 2 is C.
    b.files->drives().TakeOut(2);
    Dos(ctx.machine, write);
    ADD_FAILURE() << "abort returned";
  });
  auto m = b.Build();
  auto keys = std::make_shared<QueueKeySource>();
  keys->Key(0x1E61).Key(0x1E61);  // a, a
  m->keyboard().SetSource(keys);
  ExecResult res = KernelOf(*m).RunCommand("P");
  EXPECT_EQ(res.type, 2);
  // Both keys must be used: one answers the failed write, the other the error met while closing
  // the file.
  EXPECT_EQ(keys->remaining(), 0u);
  const std::vector<std::string>& log = m->log().lines();
  EXPECT_NE(std::find(log.begin(), log.end(), "end P.EXE code 0 type 2"), log.end());
}

TEST(CriticalError, NestedCriticalErrorFailsWithoutAsking) {
  PcBuilder b;
  auto m = b.Build();
  int calls = 0;
  CriticalAnswer inner = CriticalAnswer::kIgnore;
  FarPtr h = m->RegisterHandler(
      [&](Regs& r) {
        ++calls;
        // The guard stops endless recursion should a nested error ever reach this handler; inner
        // starts as kIgnore so that kFail can come only from the nested call.
        if (calls == 1) inner = KernelOf(*m).RaiseCriticalError(CriticalError{});
        r.set_al(1);
      },
      0, "test int24");
  m->SetVector(0x24, h);
  EXPECT_EQ(KernelOf(*m).RaiseCriticalError(CriticalError{}), CriticalAnswer::kRetry);
  EXPECT_EQ(inner, CriticalAnswer::kFail);
  EXPECT_EQ(calls, 1);
}

}  // namespace
}  // namespace pc
