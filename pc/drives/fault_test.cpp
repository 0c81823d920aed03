/*
 * Checks the --fault parser on its own, then the per-drive counting with rules that the parser
 * made. The parser tests run tables of accepted and refused texts. The DriveFaults tests play a
 * short series of calls on a fresh object and look at the answers in between, so the order of
 * their Count and TakeBytes lines is part of what they test: moving one changes the call numbers
 * or the room left after it.
 */
#include "pc/drives/fault.h"

#include <gtest/gtest.h>

namespace pc {
namespace {

// Each row gives the text and then the fields expected from it, the defaults included: eject-at
// sets no call, so its row expects kOpen. Hex input is compared by value, 0x0C as 12 and 0x11 as
// 17.
TEST(FaultParse, AcceptsTheDocumentedForms) {
  struct Case {
    std::string_view text;
    uint8_t drive;
    FaultCall call;
    FaultEffect effect;
    uint32_t nth;
    bool and_later;
    uint64_t bytes;
    uint8_t code;
    // Empty for rules without a name; the comparison is then skipped.
    std::string_view name;
  } cases[] = {
      {"C:write:3:device=10", 2, FaultCall::kWrite, FaultEffect::kDeviceError, 3, false, 0, 10, ""},
      {"a:read:1+:device=0x0C", 0, FaultCall::kRead, FaultEffect::kDeviceError, 1, true, 0, 12, ""},
      {"C:full-after=1000", 2, FaultCall::kWrite, FaultEffect::kDiskFull, 0, false, 1000, 0, ""},
      {"C:open:QVPROF:error=5", 2, FaultCall::kOpen, FaultEffect::kDosError, 0, false, 0, 5,
       "QVPROF"},
      {"C:open:x.dat:sharing", 2, FaultCall::kOpen, FaultEffect::kSharing, 0, false, 0, 0, "X.DAT"},
      {"D:create:*.TMP:lock", 3, FaultCall::kCreate, FaultEffect::kLock, 0, false, 0, 0, "*.TMP"},
      {"C:delete:QVLOG:device=2", 2, FaultCall::kDelete, FaultEffect::kDeviceError, 0, false, 0, 2,
       "QVLOG"},
      {"C:rename:*.*:error=0x11", 2, FaultCall::kRename, FaultEffect::kDosError, 0, false, 0, 17,
       "*.*"},
      {"B:find:*.*:error=18", 1, FaultCall::kFind, FaultEffect::kDosError, 0, false, 0, 18, "*.*"},
      {"C:open:3:error=5", 2, FaultCall::kOpen, FaultEffect::kDosError, 3, false, 0, 5, ""},
      {"C:find:2+:device=2", 2, FaultCall::kFind, FaultEffect::kDeviceError, 2, true, 0, 2, ""},
      {"C:open:123.:error=5", 2, FaultCall::kOpen, FaultEffect::kDosError, 0, false, 0, 5, "123"},
      {"C:write:7:full", 2, FaultCall::kWrite, FaultEffect::kDiskFull, 7, false, 0, 0, ""},
      {"A:eject-at=12", 0, FaultCall::kOpen, FaultEffect::kEject, 12, false, 0, 0, ""},
  };
  for (const Case& c : cases) {
    FaultParse parsed = ParseFault(c.text);
    // An ASSERT, not an EXPECT, because the next line dereferences the rule; a failure ends the
    // test with the later rows untried.
    ASSERT_TRUE(parsed.rule) << c.text << ": " << parsed.error;
    const FaultRule& r = *parsed.rule;
    EXPECT_EQ(r.drive, c.drive) << c.text;
    EXPECT_EQ(r.call, c.call) << c.text;
    EXPECT_EQ(r.effect, c.effect) << c.text;
    EXPECT_EQ(r.nth, c.nth) << c.text;
    EXPECT_EQ(r.and_later, c.and_later) << c.text;
    EXPECT_EQ(r.bytes, c.bytes) << c.text;
    EXPECT_EQ(r.code, c.code) << c.text;
    if (!c.name.empty()) {
      EXPECT_EQ(r.name, *ParseDosName(c.name)) << c.text;
    }
  }
}

// Several rows sit just outside a limit: error=256 is one above 255, device=0x15 one above 0x14,
// and 99999999999 is more than 32 bits hold. Others pair an effect with a call that does not take
// it, such as sharing with delete or full with read.
TEST(FaultParse, RefusesMalformedRules) {
  const std::string_view bad[] = {
      "",
      "C",
      "CC:open:X:error=5",
      "1:open:X:error=5",
      "C:open:X",
      "C:open:X:error=0",
      "C:open:X:error=256",
      "C:open:A.B.C:error=5",
      "C:open:X:device=0x15",
      "C:open:X:boom",
      "C:delete:X:sharing",
      "C:write:0:device=10",
      "C:write:x:device=10",
      "C:write:3",
      "C:write:3:error=5",
      "C:full-after=",
      "C:full-after=-1",
      "C:full-after=99999999999",
      "C:format:X:error=5",
      "C:open:0:error=5",
      "C:read:3:full",
      "C:eject-at=0",
      "C:eject-at=x",
  };
  for (std::string_view text : bad) {
    FaultParse parsed = ParseFault(text);
    EXPECT_FALSE(parsed.rule) << text;
    // A refusal must also say why, so an empty message fails even when no rule came back.
    EXPECT_FALSE(parsed.error.empty()) << text;
  }
}

TEST(DriveFaults, CountsTransfersAndLetsARetryThrough) {
  DriveFaults faults;
  faults.Add(*ParseFault("C:write:2:device=10").rule);
  faults.Add(*ParseFault("C:read:3+:device=11").rule);
  EXPECT_EQ(faults.TransferFault(FaultCall::kWrite, faults.Count(FaultCall::kWrite), 0),
            std::nullopt);
  const uint32_t second = faults.Count(FaultCall::kWrite);
  EXPECT_EQ(faults.TransferFault(FaultCall::kWrite, second, 0), 10);
  // The same write tried again: attempt 1 of number 2 goes through, since the rule has no plus.
  EXPECT_EQ(faults.TransferFault(FaultCall::kWrite, second, 1), std::nullopt);
  // The reads are never counted here; TransferFault goes by the number it is handed. The 3+ rule
  // spares number 2, then hits 3 even on attempt 5, and 9.
  EXPECT_EQ(faults.TransferFault(FaultCall::kRead, 2, 0), std::nullopt);
  EXPECT_EQ(faults.TransferFault(FaultCall::kRead, 3, 5), 11);
  EXPECT_EQ(faults.TransferFault(FaultCall::kRead, 9, 0), 11);
}

// The budget runs 1000, 400 after the first 600, still 400 after the refused 401, then 0 after an
// exact fit, where even one byte is too much.
TEST(DriveFaults, DiskFullBudgetIsAllOrNothing) {
  DriveFaults faults;
  EXPECT_TRUE(faults.TakeBytes(1u << 30));  // no rule: no limit
  faults.Add(*ParseFault("C:full-after=1000").rule);
  EXPECT_TRUE(faults.TakeBytes(600));
  EXPECT_FALSE(faults.TakeBytes(401));
  EXPECT_EQ(faults.bytes_left(), 400u);
  EXPECT_TRUE(faults.TakeBytes(400));
  EXPECT_FALSE(faults.TakeBytes(1));
}

// No Count is needed, as a rule by name ignores the call numbers. The pattern's *.* also has to
// match QVPROF, which has no extension.
TEST(DriveFaults, NamedRulesMatchByPattern) {
  DriveFaults faults;
  faults.Add(*ParseFault("C:open:QV*.*:error=5").rule);
  EXPECT_NE(faults.ForCall(FaultCall::kOpen, *ParseDosName("QVPROF")), nullptr);
  EXPECT_EQ(faults.ForCall(FaultCall::kOpen, *ParseDosName("AUTOEXEC.BAT")), nullptr);
  EXPECT_EQ(faults.ForCall(FaultCall::kCreate, *ParseDosName("QVPROF")), nullptr);
}

TEST(DriveFaults, NumberedRulesHitTheNthCallOfTheirKind) {
  DriveFaults faults;
  faults.Add(*ParseFault("C:open:2:error=5").rule);
  faults.Add(*ParseFault("C:delete:3+:error=19").rule);
  const DosName name = *ParseDosName("QVPROF");
  faults.Count(FaultCall::kOpen);
  EXPECT_EQ(faults.ForCall(FaultCall::kOpen, name), nullptr);
  faults.Count(FaultCall::kDelete);  // other kinds keep counts of their own
  faults.Count(FaultCall::kOpen);
  ASSERT_NE(faults.ForCall(FaultCall::kOpen, name), nullptr);
  EXPECT_EQ(faults.ForCall(FaultCall::kOpen, name)->code, 5);
  faults.Count(FaultCall::kOpen);
  // The third open is past the rule for number 2, which has no plus.
  EXPECT_EQ(faults.ForCall(FaultCall::kOpen, name), nullptr);
  faults.Count(FaultCall::kDelete);
  EXPECT_EQ(faults.ForCall(FaultCall::kDelete, name), nullptr);
  // Two deletes were counted above, so these are numbers 3, 4 and 5, all within 3+. With the three
  // opens that makes the total of 8.
  for (int i = 0; i < 3; ++i) {
    faults.Count(FaultCall::kDelete);
    EXPECT_NE(faults.ForCall(FaultCall::kDelete, name), nullptr);
  }
  EXPECT_EQ(faults.count(FaultCall::kOpen), 3u);
  EXPECT_EQ(faults.count(FaultCall::kDelete), 5u);
  EXPECT_EQ(faults.calls(), 8u);
}

// The calls run write, write, open, read, read. The full rule counts writes only and strikes at
// the second; the eject rule counts all kinds and is due at the fourth call, the first read, and
// no longer at the fifth.
TEST(DriveFaults, TheDiskFillsAndTheMediumGoesAtTheirCall) {
  DriveFaults faults;
  faults.Add(*ParseFault("C:write:2:full").rule);
  faults.Add(*ParseFault("C:eject-at=4").rule);
  // A full rule with a write number sets no budget until its write is counted, so the first
  // write's 100 bytes meet no limit.
  EXPECT_EQ(faults.bytes_left(), std::nullopt);
  faults.Count(FaultCall::kWrite);
  EXPECT_TRUE(faults.TakeBytes(100));
  faults.Count(FaultCall::kWrite);
  EXPECT_EQ(faults.bytes_left(), 0u);
  EXPECT_FALSE(faults.TakeBytes(1));
  EXPECT_FALSE(faults.EjectDue());
  faults.Count(FaultCall::kOpen);
  EXPECT_FALSE(faults.EjectDue());
  faults.Count(FaultCall::kRead);
  EXPECT_TRUE(faults.EjectDue());
  faults.Count(FaultCall::kRead);
  EXPECT_FALSE(faults.EjectDue());
}

}  // namespace
}  // namespace pc
