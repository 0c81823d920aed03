#include "convert/user_file.h"

#include <gtest/gtest.h>

#include <vector>

namespace convert {
namespace {

TEST(UserFileLayoutTest, FieldsPerRecordFollowFromTheLength) {
  struct Case {
    const char* name;
    uint32_t length;
    int16_t count;
    int fields;
    UserFileProblem problem;
  };
  const Case kCases[] = {
      {"current format", 2 + 4 * 108, 4, 9, UserFileProblem::kNone},
      {"three fields", 2 + 5 * 36, 5, 3, UserFileProblem::kNone},
      {"bytes behind the last record", 2 + 5 * 36 + 59, 5, 3, UserFileProblem::kNone},
      {"one field", 2 + 12, 1, 1, UserFileProblem::kNone},
      {"no records", 2, 0, 9, UserFileProblem::kNone},
      {"no records, bytes behind", 50, 0, 9, UserFileProblem::kNone},
      {"negative count", 2 + 108, -1, 0, UserFileProblem::kNegativeCount},
      {"less than a field per record", 2 + 2 * 11, 2, 0, UserFileProblem::kTooShort},
      {"count only", 2, 3, 0, UserFileProblem::kTooShort},
      {"ten fields", 2 + 3 * 120, 3, 0, UserFileProblem::kRecordsTooLarge},
      {"count larger than the file", 2 + 36, 32767, 0, UserFileProblem::kTooShort},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const UserFileLayout layout = UserFileLayoutFor(c.length, c.count);
    EXPECT_EQ(layout.problem, c.problem);
    if (c.problem == UserFileProblem::kNone) {
      EXPECT_EQ(layout.fields_per_record, c.fields);
    }
  }
}

TEST(UserFileLayoutTest, WideningKeepsTheFieldsAndEmptiesTheRest) {
  std::vector<uint8_t> fields(36);
  for (std::size_t i = 0; i < fields.size(); ++i) fields[i] = static_cast<uint8_t>(i + 1);
  const UserRecord record = WidenUserRecord(fields);
  EXPECT_TRUE(std::equal(fields.begin(), fields.end(), record.begin()));
  for (std::size_t field = 3; field < 9; ++field) {
    EXPECT_EQ(record[field * 12], 0) << "field " << field + 1;
  }
  std::vector<uint8_t> nine(108, 0x55);
  const UserRecord same = WidenUserRecord(nine);
  EXPECT_TRUE(std::equal(nine.begin(), nine.end(), same.begin()));
}

TEST(UserFileLayoutTest, ParsesRecordsIntoFields) {
  std::vector<uint8_t> bytes = {2, 0};
  for (int i = 0; i < 2 * 24; ++i) bytes.push_back(static_cast<uint8_t>('a' + i % 26));
  bytes.push_back(0xEE);  // behind the last record
  const std::optional<UserFile> file = ParseUserFile(bytes);
  ASSERT_TRUE(file);
  EXPECT_EQ(file->count, 2);
  EXPECT_EQ(file->layout.fields_per_record, 2);
  ASSERT_EQ(file->records.size(), 2u);
  ASSERT_EQ(file->records[1].size(), 2u);
  EXPECT_EQ(file->records[1][0][0], 'a' + 24 % 26);
  EXPECT_EQ(file->records[1][1][11], 'a' + 47 % 26);
  EXPECT_FALSE(ParseUserFile(std::vector<uint8_t>{7}));
}

}  // namespace
}  // namespace convert
