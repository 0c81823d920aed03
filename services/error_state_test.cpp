#include "services/error_state.h"

#include <gtest/gtest.h>

#include "harness/test_pc.h"

namespace services {
namespace {

struct ErrorStateTest : ::testing::Test {
  harness::PcBuilder builder;
  std::unique_ptr<pc::Machine> machine = builder.Build();
  Services s{*machine, pc::KernelOf(*machine).current_psp()};
};

TEST_F(ErrorStateTest, DosErrorTextFindsTheTextOfANumber) {
  struct Case {
    int number;
    const char* text;
  } cases[] = {
      // The first number with a text, a few from the middle, the last.
      {7, "Out of string space"},
      {53, "File not found"},
      {71, "Drive not ready"},
      {86, "Sharing conflict"},
      {87, "Read-only conflict"},
      {100, "Insufficient number of elements"},
      // Numbers with no text: none, before the first, in the gaps, after the last, negative.
      {0, "Undefined error"},
      {6, "Undefined error"},
      {8, "Undefined error"},
      {88, "Undefined error"},
      {101, "Undefined error"},
      {32767, "Undefined error"},
      {-71, "Undefined error"},
  };
  for (const Case& c : cases) EXPECT_EQ(DosErrorText(s, c.number), c.text) << c.number;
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
}  // namespace services
