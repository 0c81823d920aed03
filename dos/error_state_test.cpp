#include "dos/error_state.h"

#include <gtest/gtest.h>

#include "pc/test_pc.h"

namespace dos {
namespace {

struct ErrorStateTest : ::testing::Test {
  pc::testing::PcBuilder builder;
  std::unique_ptr<pc::Machine> machine = builder.Build();
  Services s{*machine, machine->kernel().current_psp()};
};

TEST_F(ErrorStateTest, DosErrorTextKnowsThe32NumbersAndNothingElse) {
  const std::pair<int, const char*> texts[] = {
      {7, "Out of string space"},    {14, "Out of memory"},
      {25, "Device fault"},          {27, "Out of paper"},
      {52, "Bad file number"},       {53, "File not found"},
      {57, "Device I/O error"},      {58, "File already exists"},
      {61, "Disk is full"},          {62, "Input past end"},
      {64, "Bad filename"},          {67, "Directory is full"},
      {68, "Device unavailable"},    {70, "Write protect violation"},
      {71, "Drive not ready"},       {72, "Disk media error"},
      {73, "Network not installed"}, {74, "Rename across disks"},
      {75, "Access denied"},         {76, "Path not found"},
      {77, "Invalid drive spec"},    {78, "Too many handles"},
      {79, "Bad FAT image"},         {80, "Invalid time data"},
      {81, "Invalid date data"},     {82, "Invalid parameter"},
      {83, "Buffer too small"},      {84, "Current directory renamed"},
      {85, "Locking conflict"},      {86, "Sharing conflict"},
      {87, "Read-only conflict"},    {100, "Insufficient number of elements"},
  };
  int known = 0;
  for (int n = -300; n <= 300; ++n) {
    const char* expected = "Undefined error";
    for (const auto& [number, text] : texts)
      if (number == n) expected = text;
    if (std::string_view(expected) != "Undefined error") ++known;
    EXPECT_EQ(DosErrorText(s, n), expected) << n;
  }
  EXPECT_EQ(known, 32);
  // The characters lie in WorkBuffer.
  DosErrorText(s, 71);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(s.work_buffer.data()), 15),
            "Drive not ready");
}

TEST_F(ErrorStateTest, DosErrorTextLeavesTheErrorStateAlone) {
  SetDosError(s, 71);
  EXPECT_EQ(DosErrorText(s, DosErrorCode(s)), "Drive not ready");
  EXPECT_EQ(DosErrorCode(s), 71);
}

TEST(ErrorTranslation, CodesGiveTheirNumbers) {
  // Code n gives numbers[n]; codes above 33 count as 33.
  const uint16_t numbers[] = {0,   127, 53,  76, 78, 75, 52, 127, 127, 127, 127, 127,
                              127, 127, 127, 77, 75, 74, 53, 64,  58,  61,  67,  62,
                              80,  81,  82,  83, 84, 73, 85, 86,  87,  127};
  for (uint16_t code = 0; code < 34; ++code) EXPECT_EQ(ErrorNumberForCode(code), numbers[code]);
  for (uint16_t code : {34, 80, 83, 255, 0xFFFF}) EXPECT_EQ(ErrorNumberForCode(code), 127);
}

TEST(ErrorTranslation, DeviceCodesGiveTheirNumbers) {
  const uint16_t numbers[] = {70, 68, 71, 57, 57, 57, 57, 72, 57, 27, 25, 57, 57};
  for (uint16_t code = 0; code < 13; ++code)
    EXPECT_EQ(ErrorNumberForDeviceCode(code), numbers[code]) << code;
  for (uint16_t code : {13, 15, 200}) EXPECT_EQ(ErrorNumberForDeviceCode(code), 127);
}

TEST_F(ErrorStateTest, FailedAndCodeFollowTheStoredNumber) {
  EXPECT_EQ(DosFailed(s), 0);
  SetErrorFromDos(s, 2);
  EXPECT_EQ(DosFailed(s), -1);
  EXPECT_EQ(DosErrorCode(s), 53);
  SetDosError(s, 100);  // stored as it is, not translated
  EXPECT_EQ(DosErrorCode(s), 100);
  SetDosError(s, 0);
  EXPECT_EQ(DosFailed(s), 0);
}

}  // namespace
}  // namespace dos
