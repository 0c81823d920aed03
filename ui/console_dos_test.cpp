#include "ui/console_dos.h"

#include <gtest/gtest.h>

#include "ui/test_support.h"

namespace ui {
namespace {

using testing::ProgramPc;
using testing::TestPc;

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

}  // namespace
}  // namespace ui
