#include "world/bmoat_standin.h"

#include <gtest/gtest.h>

#include "harness/test_pc.h"

namespace world {
namespace {

TEST(BmoatStandIn, ParsesTheTwoSwitchesWithTheirDriveLetter) {
  struct Case {
    const char* tail;
    bool valid;
    bool install;
    char drive;
  } cases[] = {
      {"/BMI=C", true, true, 'C'},    {"/BMR=D", true, false, 'D'}, {"/BMI=c", true, true, 'C'},
      {" /bmr=z ", true, false, 'Z'}, {"/BMI=", false, false, 0},   {"/BMI= ", false, false, 0},
      {"/BMI=@", false, false, 0},    {"/BMX=C", false, false, 0},  {"/BMI=CD", false, false, 0},
      {"BMI=C", false, false, 0},     {"", false, false, 0},        {"/BMI:C", false, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tail);
    std::optional<BmoatRequest> r = ParseBmoatTail(c.tail);
    ASSERT_EQ(r.has_value(), c.valid);
    if (!r) continue;
    EXPECT_EQ(r->install, c.install);
    EXPECT_EQ(r->drive, c.drive);
  }
}

TEST(BmoatStandIn, AnyOtherTailIsRefusedWithReturnCode1) {
  harness::PcBuilder b;
  pc::ProgramInfo bmoat = BmoatStandIn();
  b.AddProgram('A', "BMOAT.EXE", bmoat.tag, bmoat.entry, bmoat.layout);
  auto m = b.Build();
  pc::ExecResult res = pc::KernelOf(*m).RunCommand("BMOAT /QV");
  EXPECT_EQ(res.error, 0);
  EXPECT_EQ(res.code, 1);
  EXPECT_EQ(pc::KernelOf(*m).transcript(),
            "Bootmoat stand-in: expected /BMI=d or /BMR=d, d a drive letter.\r\n");
}

TEST(BmoatStandIn, InstallWritesTheDriverFileAndRemoveDeletesIt) {
  harness::PcBuilder b;
  pc::ProgramInfo bmoat = BmoatStandIn();
  b.AddProgram('A', "BMOAT.EXE", bmoat.tag, bmoat.entry, bmoat.layout);
  auto c = b.Drive('C');
  auto m = b.Build();
  pc::ExecResult res = pc::KernelOf(*m).RunCommand("BMOAT /BMI=C");
  EXPECT_EQ(res.code, 0);
  EXPECT_TRUE(std::filesystem::exists(c / "BMDRVR.SYS"));
  res = pc::KernelOf(*m).RunCommand("BMOAT /BMR=C");
  EXPECT_EQ(res.code, 0);
  EXPECT_FALSE(std::filesystem::exists(c / "BMDRVR.SYS"));
  // One line each, saying what it did.
  std::string t = pc::KernelOf(*m).transcript();
  EXPECT_EQ(std::count(t.begin(), t.end(), '\n'), 2);
  EXPECT_NE(t.find("BMDRVR.SYS"), std::string::npos);
}

}  // namespace
}  // namespace world
