/*
 * Tests the kernel from the outside: programs written as C++ lambdas are placed on a built PC,
 * started through INT 21h or the shell's command line, and make DOS calls through registers as
 * real programs would. Checks then look at registers, PC memory, vectors, the log and the screen.
 * Many compare the state before and after a run, because ending a process has to return its
 * memory, handles and vectors whichever way it ended. Each test builds a PC of its own, so no
 * state passes between tests.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "harness/test_pc.h"
#include "pc/psp.h"

namespace pc {
namespace {

using harness::Dos;
using harness::PcBuilder;

// Starts a program the way a DOS program does: 4B00h with a parameter block in PC memory.
Regs ExecFrom(Machine& m, const std::string& name, const std::string& tail_text) {
  // A scratch area inside the running program's PSP page: tail at 80h is its own, so use the
  // upper half of the kernel's scratch page.
  const uint16_t seg = 0x0900;  // below the first MCB: kernel-owned scratch for the test
  // The scratch page holds the name at offset 0, the tail at 40h and the parameter block at C0h.
  // The name with its zero must fit in 64 bytes, and the tail in 128 with its count byte and CR,
  // which leaves 126 characters of text.
  uint32_t base = uint32_t{seg} << 4;
  std::vector<uint8_t> name_z(name.begin(), name.end());
  name_z.push_back(0);
  m.memory().CopyIn(base, name_z);
  uint32_t tail = base + 0x40;
  m.memory().Poke(tail, static_cast<uint8_t>(tail_text.size()));
  for (size_t i = 0; i < tail_text.size(); ++i)
    m.memory().Poke(tail + 1 + static_cast<uint32_t>(i), static_cast<uint8_t>(tail_text[i]));
  m.memory().Poke(tail + 1 + static_cast<uint32_t>(tail_text.size()), 0x0D);
  uint32_t block = base + 0xC0;
  // The block is a word for the environment segment, where 0 asks for a copy of the parent's,
  // followed by far pointers to the tail and the two FCBs, offset before segment. The FCBs are
  // taken from offsets 5Ch and 6Ch of the running process's PSP.
  m.memory().Poke16(block + 0, 0);
  m.memory().Poke16(block + 2, 0x40);
  m.memory().Poke16(block + 4, seg);
  m.memory().Poke16(block + 6, 0x5C);
  m.memory().Poke16(block + 8, KernelOf(m).current_psp());
  m.memory().Poke16(block + 10, 0x6C);
  m.memory().Poke16(block + 12, KernelOf(m).current_psp());
  Regs r;
  r.ax = 0x4B00;
  r.ds = seg;
  r.dx = 0;
  r.es = seg;
  r.bx = 0xC0;
  m.Int(0x21, r);
  return r;
}

void Exit(Machine& m, uint8_t code) {
  Regs r;
  r.ax = static_cast<uint16_t>(0x4C00 | code);
  m.Int(0x21, r);
}

TEST(Exec, RunsAProgramAndReturnsItsCodeOnce) {
  PcBuilder b;
  std::string seen_tail;
  uint16_t seen_psp = 0;
  b.AddProgram('A', "CHILD.EXE", "child", [&](ProgramContext& ctx) {
    seen_psp = Dos(ctx.machine, Regs{.ax = 0x6200}).bx;
    uint32_t p = uint32_t{ctx.psp} << 4;
    // The tail at 80h starts with its length. The CR after the text is not counted, so it is found
    // at 81h + n.
    uint8_t n = ctx.machine.memory().Read8(p + 0x80);
    for (int i = 0; i < n; ++i)
      seen_tail.push_back(static_cast<char>(ctx.machine.memory().Read8(p + 0x81 + i)));
    EXPECT_EQ(ctx.machine.memory().Read8(p + 0x81 + n), 0x0D);
    EXPECT_EQ(ctx.regs.ds, ctx.psp);
    Exit(ctx.machine, 131);
    // Exit throws ProgramTerminated out of the lambda, so reaching this line means that 4Ch came
    // back to its caller.
    ADD_FAILURE() << "4Ch returned";
  });
  auto m = b.Build();
  uint16_t free_before = KernelOf(*m).LargestFree();
  Regs r = ExecFrom(*m, "CHILD.EXE", "/BMI=C");
  EXPECT_FALSE(r.carry());
  EXPECT_EQ(seen_tail, "/BMI=C");
  EXPECT_NE(seen_psp, KernelOf(*m).root_psp());
  // AX holds the type in its high byte and the code in the low one, so a plain 131 also shows a
  // normal end, type 0.
  EXPECT_EQ(Dos(*m, Regs{.ax = 0x4D00}).ax, 131);
  EXPECT_EQ(Dos(*m, Regs{.ax = 0x4D00}).ax, 0);  // DOS hands the code out once
  // Memory and handles are given back.
  EXPECT_EQ(KernelOf(*m).LargestFree(), free_before);
  for (const auto& blk : KernelOf(*m).Blocks()) EXPECT_NE(blk.owner, seen_psp);
  // The three entries left are the boot devices CON, AUX and PRN; a higher number would mean the
  // child's end had left a file open.
  EXPECT_EQ(KernelOf(*m).open_entries(), 3);
}

TEST(Exec, LoadFailuresGiveDosErrors) {
  struct Case {
    const char* file;
    uint16_t error;
  } cases[] = {
      {"MISSING.EXE", 2},    // no such file
      {"TEXT.EXE", 11},      // not an MZ file
      {"STRANGER.EXE", 11},  // MZ, but no program this PC knows
      {"HUGE.EXE", 8},       // asks for more memory than there is
      {"B:\\X\\Y.EXE", 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    // A new PC for each case ensures that the extended error read at the end comes from this
    // case's load.
    PcBuilder b;
    b.Drive('A');
    b.WriteFile('A', "TEXT.EXE", {'h', 'e', 'l', 'l', 'o'});
    b.WriteFile('A', "STRANGER.EXE", BuildProgramFile({"nobody", nullptr, {}}));
    ProgramLayout huge;
    // A000h paragraphs are 640 KB, the most that Boot ever gives the arena to end at, so the
    // request cannot fit whatever the configuration.
    huge.min_extra_paras = 0xA000;
    b.AddProgram(
        'A', "HUGE.EXE", "huge", [](ProgramContext&) {}, huge);
    auto m = b.Build();
    Regs r = ExecFrom(*m, c.file, "");
    EXPECT_TRUE(r.carry());
    EXPECT_EQ(r.ax, c.error);
    EXPECT_EQ(Dos(*m, Regs{.ax = 0x5900}).ax, c.error);
  }
}

TEST(Exec, TooLittleMemoryForTheProgramIsError8) {
  PcBuilder b;
  b.config.memory_kb = 128;
  ProgramLayout big;
  // With 128 KB the arena ends at paragraph 2000h and starts at 0C00h, so fewer than 1400h
  // paragraphs can be free against the 2000h asked for here.
  big.min_extra_paras = 0x2000;  // 128 KB more than its image
  b.AddProgram(
      'A', "BIG.EXE", "big", [](ProgramContext&) {}, big);
  auto m = b.Build();
  Regs r = ExecFrom(*m, "BIG.EXE", "");
  EXPECT_TRUE(r.carry());
  EXPECT_EQ(r.ax, 8);
}

TEST(Exec, ReturningFromTheEntryEndsThroughInt21WithCodeZero) {
  PcBuilder b;
  b.AddProgram('A', "P.EXE", "p", [](ProgramContext&) {});
  auto m = b.Build();
  EXPECT_FALSE(ExecFrom(*m, "P.EXE", "").carry());
  EXPECT_EQ(Dos(*m, Regs{.ax = 0x4D00}).ax, 0);
}

TEST(Exec, EnvironmentIsACopyFollowedByTheProgramName) {
  PcBuilder b;
  std::string env;
  b.AddProgram('A', "P.EXE", "p", [&](ProgramContext& ctx) {
    uint16_t seg = ctx.machine.memory().Read16((uint32_t{ctx.psp} << 4) + psp::kEnvironment);
    // The bytes are copied while the program runs, because its environment block is given back
    // when it ends.
    for (uint32_t i = 0; i < 200; ++i)
      env.push_back(static_cast<char>(ctx.machine.memory().Read8((uint32_t{seg} << 4) + i)));
  });
  auto m = b.Build();
  ExecFrom(*m, "P.EXE", "");
  // The length is spelled out because a string built from the literal alone would stop at the
  // first zero byte.
  EXPECT_EQ(env.substr(0, 23), std::string("COMSPEC=A:\\COMMAND.COM\0", 23));
  size_t end = env.find(std::string("\0\0", 2));
  ASSERT_NE(end, std::string::npos);
  // The two zeros that end the variables are followed by a word holding 1 and then the program's
  // name, which puts the name 4 bytes after end.
  EXPECT_EQ(env.substr(end + 2, 2), std::string("\1\0", 2));
  EXPECT_EQ(env.substr(end + 4, 6), std::string("P.EXE\0", 6));
}

TEST(Memory, ShrinkGrowAndBadBlock) {
  PcBuilder b;
  b.AddProgram('A', "P.EXE", "p", [](ProgramContext& ctx) {
    Machine& m = ctx.machine;
    // The control block is the paragraph in front of the memory it describes, with its type at
    // offset 0, the owner at 1 and the size in paragraphs at 3.
    uint32_t mcb = (uint32_t{ctx.psp} - 1) << 4;
    uint16_t owned = m.memory().Read16(mcb + 3);
    EXPECT_EQ(m.memory().Read16(mcb + 1), ctx.psp);
    // Shrink to 283 paragraphs: the rest becomes a free block right after.
    Regs r = Dos(m, Regs{.ax = 0x4A00, .bx = 283, .es = ctx.psp});
    EXPECT_FALSE(r.carry());
    EXPECT_EQ(m.memory().Read16(mcb + 3), 283);
    EXPECT_EQ(m.memory().Read8(mcb), 'M');
    // The next control block lies 284 paragraphs on: one for this block's own header and 283 of
    // memory. It takes one of the freed paragraphs itself, so a block of 1000 would leave 716
    // free.
    uint32_t next = mcb + (284u << 4);
    EXPECT_EQ(m.memory().Read16(next + 1), 0);
    EXPECT_EQ(m.memory().Read16(next + 3), owned - 284);
    // Growing past the end fails with 8 and the largest possible size.
    r = Dos(m, Regs{.ax = 0x4A00, .bx = 0xFFFF, .es = ctx.psp});
    EXPECT_TRUE(r.carry());
    EXPECT_EQ(r.ax, 8);
    // The block can grow back over the free one and its header: 283 + 1 + (owned - 284) is owned
    // again.
    EXPECT_EQ(r.bx, owned);
    // Back to what it was.
    r = Dos(m, Regs{.ax = 0x4A00, .bx = owned, .es = ctx.psp});
    EXPECT_FALSE(r.carry());
    // A segment with no memory control block in front.
    r = Dos(m, Regs{.ax = 0x4A00, .bx = 10, .es = static_cast<uint16_t>(ctx.psp + 5)});
    EXPECT_TRUE(r.carry());
    EXPECT_EQ(r.ax, 7);
    // Allocate and free.
    r = Dos(m, Regs{.ax = 0x4A00, .bx = 0x100, .es = ctx.psp});
    r = Dos(m, Regs{.ax = 0x4800, .bx = 0x20});
    ASSERT_FALSE(r.carry());
    uint16_t seg = r.ax;
    EXPECT_EQ(m.memory().Read16(((uint32_t{seg} - 1) << 4) + 1), ctx.psp);
    r = Dos(m, Regs{.ax = 0x4900, .es = seg});
    EXPECT_FALSE(r.carry());
    r = Dos(m, Regs{.ax = 0x4800, .bx = 0xFFFF});
    EXPECT_TRUE(r.carry());
    EXPECT_EQ(r.ax, 8);
    EXPECT_GT(r.bx, 0);
  });
  auto m = b.Build();
  EXPECT_FALSE(ExecFrom(*m, "P.EXE", "").carry());
}

TEST(Vectors, AHookSeesEveryCallAndChainsToTheSavedHandler) {
  PcBuilder b;
  std::vector<uint8_t> seen;
  b.AddProgram('A', "HOOK.EXE", "hook", [&](ProgramContext& ctx) {
    Machine& m = ctx.machine;
    // 35h returns the current handler in ES:BX. It has to be read before 25h replaces the vector,
    // or the hook would have nothing to chain to.
    Regs old = Dos(m, Regs{.ax = 0x3521});
    FarPtr saved{old.es, old.bx};
    FarPtr mine = m.RegisterHandler(
        [&m, &seen, saved](Regs& r) {
          seen.push_back(r.ah());
          // Calling the saved address goes past the vector; raising INT 21h again here would enter
          // the hook once more without end.
          m.CallFar(saved, r);
        },
        ctx.psp, "test hook");
    Dos(m, Regs{.ax = 0x2521, .dx = mine.off, .ds = mine.seg});
    Regs v = Dos(m, Regs{.ax = 0x3000});
    EXPECT_EQ(v.al(), 3);
    EXPECT_EQ(v.ah(), 30);
    Exit(m, 5);  // leaves the hook in place
  });
  auto m = b.Build();
  FarPtr dos21 = m->GetVector(0x21);
  ExecFrom(*m, "HOOK.EXE", "");
  // 30h is the version query and 4Ch the call made by Exit, which shows that termination also
  // passes through the hook.
  EXPECT_EQ(seen, (std::vector<uint8_t>{0x30, 0x4C}));  // the 25h that installed it came before
  EXPECT_EQ(m->GetVector(0x21), dos21);
  // The note about the restored vector is expected as the last line but one of the log.
  EXPECT_EQ(m->log().lines().at(m->log().lines().size() - 2),
            "vector 21h left pointing into HOOK.EXE; restored");
  EXPECT_EQ(Dos(*m, Regs{.ax = 0x4D00}).ax, 5);
}

TEST(Vectors, CriticalErrorVectorComesBackFromThePsp) {
  PcBuilder b;
  b.AddProgram('A', "P.EXE", "p", [](ProgramContext& ctx) {
    // The program returns with vector 24h still set to its own handler, so the comparison below
    // holds only if the end of the process puts the earlier one back.
    FarPtr h = ctx.machine.RegisterHandler([](Regs& r) { r.set_al(3); }, ctx.psp, "int24");
    Dos(ctx.machine, Regs{.ax = 0x2524, .dx = h.off, .ds = h.seg});
  });
  auto m = b.Build();
  FarPtr before = m->GetVector(0x24);
  ExecFrom(*m, "P.EXE", "");
  EXPECT_EQ(m->GetVector(0x24), before);
}

TEST(Exec, NestedProgramsEndFromAnyDepth) {
  PcBuilder b;
  std::vector<std::string> order;
  b.AddProgram('A', "INNER.EXE", "inner", [&](ProgramContext& ctx) {
    order.push_back("inner");
    std::function<void(int)> dive = [&](int d) {
      // Nothing returns after Exit, because the exception unwinds the eleven calls of dive, from
      // 10 down to 0. Should Exit ever return, the recursion would run on below zero.
      if (d == 0) Exit(ctx.machine, 42);
      dive(d - 1);
    };
    dive(10);
  });
  b.AddProgram('A', "OUTER.EXE", "outer", [&](ProgramContext& ctx) {
    order.push_back("outer");
    // 200h paragraphs are 8 KB. INNER is loaded into what this releases.
    Dos(ctx.machine, Regs{.ax = 0x4A00, .bx = 0x200, .es = ctx.psp});  // give memory back first
    Regs r = ExecFrom(ctx.machine, "INNER.EXE", " X");
    EXPECT_FALSE(r.carry());
    // This call runs inside OUTER, so it collects INNER's 42. OUTER's own code 2 comes back
    // through the ExecResult instead.
    order.push_back("back " + std::to_string(Dos(ctx.machine, Regs{.ax = 0x4D00}).al()));
    Exit(ctx.machine, 2);
  });
  auto m = b.Build();
  ExecResult res = KernelOf(*m).RunCommand("OUTER");
  EXPECT_EQ(res.error, 0);
  EXPECT_EQ(res.code, 2);
  EXPECT_EQ(order, (std::vector<std::string>{"outer", "inner", "back 42"}));
  EXPECT_EQ(KernelOf(*m).current_psp(), KernelOf(*m).root_psp());
}

TEST(Exec, AProgramAbandonedWhenTheKeysRunOutStillGivesBackWhatItHeld) {
  PcBuilder b;
  b.AddProgram('A', "WAIT.EXE", "wait", [](ProgramContext& ctx) {
    Machine& m = ctx.machine;
    FarPtr h = m.RegisterHandler([](Regs&) {}, ctx.psp, "hook");
    Dos(m, Regs{.ax = 0x2521, .dx = h.off, .ds = h.seg});
    Regs k;
    m.Int(0x16, k);  // no key will come
  });
  auto m = b.Build();
  FarPtr dos21 = m->GetVector(0x21);
  uint16_t free_before = KernelOf(*m).LargestFree();
  // KeysRanOut passes through RunCommand to the caller, unlike ProgramTerminated, which becomes an
  // ExecResult. The checks that follow therefore show that process, vector, memory and nesting
  // depth are restored on that path too.
  EXPECT_THROW(KernelOf(*m).RunCommand("WAIT"), KeysRanOut);
  EXPECT_EQ(KernelOf(*m).current_psp(), KernelOf(*m).root_psp());
  EXPECT_EQ(m->GetVector(0x21), dos21);
  EXPECT_EQ(KernelOf(*m).LargestFree(), free_before);
  EXPECT_EQ(KernelOf(*m).depth(), 0);
  EXPECT_EQ(m->log().lines().back(), "end WAIT.EXE abandoned");
}

TEST(Dos, VersionIsConfigurable) {
  PcBuilder b;
  b.config.dos_major = 2;
  b.config.dos_minor = 11;
  auto m = b.Build();
  Regs r = Dos(*m, Regs{.ax = 0x3000});
  EXPECT_EQ(r.al(), 2);
  EXPECT_EQ(r.ah(), 11);
}

TEST(Dos, DtaAndCtrlBreakState) {
  PcBuilder b;
  auto m = b.Build();
  Regs r = Dos(*m, Regs{.ax = 0x2F00});
  EXPECT_EQ(r.es, KernelOf(*m).root_psp());
  // Until a program sets another one, the DTA is the tail area of the shell's PSP, where Boot put
  // it.
  EXPECT_EQ(r.bx, 0x80);
  // 1Ah records the address without touching the memory there, so any segment will do for the
  // test.
  Dos(*m, Regs{.ax = 0x1A00, .dx = 0x1234, .ds = 0x5000});
  r = Dos(*m, Regs{.ax = 0x2F00});
  EXPECT_EQ(r.es, 0x5000);
  EXPECT_EQ(r.bx, 0x1234);
  Dos(*m, Regs{.ax = 0x3301, .dx = 1});
  EXPECT_EQ(Dos(*m, Regs{.ax = 0x3300}).dl(), 1);
  Dos(*m, Regs{.ax = 0x3301, .dx = 2});  // DOS keeps only bit 0
  EXPECT_EQ(Dos(*m, Regs{.ax = 0x3300}).dl(), 0);
}

TEST(Console, StandardOutputPrintsAtTheCursorAndIsKept) {
  PcBuilder b;
  auto m = b.Build();
  // The text is 14 bytes and AX must report 14, although the tab alone puts eight spaces on the
  // screen. The transcript keeps the tab itself.
  std::string text = "Loading...\r\n\tX";
  Regs r{.ax = 0x4000, .bx = 1, .cx = static_cast<uint16_t>(text.size())};
  // With a host pointer in DS and DX at 0, the kernel reads the string directly from the test's
  // own memory.
  r.ds_host = reinterpret_cast<uint8_t*>(text.data());
  r = Dos(*m, r);
  EXPECT_FALSE(r.carry());
  EXPECT_EQ(r.ax, text.size());
  EXPECT_EQ(KernelOf(*m).transcript(), text);
  EXPECT_EQ(harness::ScreenRow(*m, 1).substr(0, 11), "Loading... ");
  EXPECT_EQ(harness::ScreenRow(*m, 2).substr(0, 9), "        X");
  // Boot fills handles 0 to 4 of the shell, so 7 is free and closing it must fail.
  EXPECT_TRUE(Dos(*m, Regs{.ax = 0x3E00, .bx = 7}).carry());  // no such handle
}

}  // namespace
}  // namespace pc
