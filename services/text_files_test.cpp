/*
 * Exercises loading, saving and the handle services on a test PC with a hard disk C and a
 * write-protected floppy A. Most cases write a file, set the free storage figures or a fault, call
 * the service and compare the error code and the file's bytes. Sizes sit on both sides of the
 * limits, so a change to the reserve, the rounding or the 64 KB bound shows up. After each test
 * the number of open entries must equal the one taken at the start.
 */
#include "services/text_files.h"

#include <gtest/gtest.h>

#include "harness/drive_pc.h"
#include "services/error_state.h"

namespace services {
namespace {

using namespace std::string_literals;
using harness::DrivePc;

struct TextFileTest : ::testing::Test {
  void SetUp() override {
    pc.Hard('C');
    pc.Floppy('A', true);
    pc.Build();
    entries = pc.OpenEntries();
  }
  void TearDown() override { EXPECT_EQ(pc.OpenEntries(), entries) << "a handle was left open"; }

  // LoadTextFile and TakeLines into an array of count + spare elements from 1.
  LineArray Load(const std::string& bytes, uint16_t expected_count, size_t spare = 0) {
    pc.Write('C', "T.TXT", bytes);
    const uint16_t count = LoadTextFile(pc.s(), "C:\\T.TXT");
    EXPECT_EQ(DosErrorCode(pc.s()), 0);
    EXPECT_EQ(count, expected_count);
    // One element more than the count, because element 0 holds no line. CountLines never gives
    // fewer lines than TakeLines delivers, so this size is enough.
    LineArray lines(size_t{count} + 1 + spare);
    TakeLines(pc.s(), lines);
    EXPECT_EQ(DosErrorCode(pc.s()), 0);
    EXPECT_TRUE(pc.s().text_buffer.empty());
    return lines;
  }

  DrivePc pc;
  int entries = 0;
};

TEST_F(TextFileTest, FilesReadIntoLinesAndWriteBackWithCrLf) {
  struct Case {
    std::string bytes;
    uint16_t count;
    LineArray lines;  // from element 0
    std::string saved;
  } cases[] = {
      {"A\r\nB\r\n", 2, {"", "A", "B"}, "A\r\nB\r\n"},
      {"A\r\nB", 2, {"", "A", "B"}, "A\r\nB\r\n"},
      {"A\r\nB\r\n\x1A", 3, {"", "A", "B", ""}, "A\r\nB\r\n"},  // surplus element stays empty
      {"A\r\nB\r\n\0\0\0"s, 3, {"", "A", "B", ""}, "A\r\nB\r\n"},
      {"X", 1, {"", "X"}, "X\r\n"},
      {"XY\r", 1, {"", "XY"}, "XY\r\n"},  // odd size: the buffer's last byte
      {"A\r\n\r\nB\r\n\r\n", 4, {"", "A", "", "B", ""}, "A\r\n\r\nB\r\n"},
      {"A\rBC\r\n", 2, {"", "A", "C"}, "A\r\nC\r\n"},  // CR without LF: B is lost
      {"SET A=\x1A\r\n", 1, {"", "SET A=\x1A"}, "SET A=\x1A\r\n"},
  };
  // The round trip is not byte for byte. "A\r\n\r\nB\r\n\r\n" loads as four lines, but the last is
  // empty, so LastUsedLine gives 3 and the final empty line is not saved. The end-of-file mark and
  // the NUL tail are gone as well.
  for (const auto& c : cases) {
    EXPECT_EQ(Load(c.bytes, c.count), c.lines) << c.bytes;
    SaveTextFile(pc.s(), "C:\\OUT.TXT", c.lines);
    EXPECT_EQ(DosErrorCode(pc.s()), 0) << c.bytes;
    EXPECT_EQ(pc.Read('C', "OUT.TXT"), c.saved) << c.bytes;
  }
}

TEST_F(TextFileTest, TooSmallAnArrayGets100AndStaysAsItWas) {
  pc.Write('C', "T.TXT", "A\r\nB\r\nC\r\n");
  ASSERT_EQ(LoadTextFile(pc.s(), "C:\\T.TXT"), 3);
  // Elements 0 to 2 have room for two lines, one fewer than the file has.
  LineArray lines = {"zero", "one", "two"};
  TakeLines(pc.s(), lines);
  EXPECT_EQ(DosErrorCode(pc.s()), 100);
  EXPECT_EQ(lines, (LineArray{"zero", "one", "two"}));
  EXPECT_TRUE(pc.s().text_buffer.empty());  // released all the same
}

TEST_F(TextFileTest, LoadRefusesFilesThatDoNotFitBeforeReadingThem) {
  struct Case {
    const char* what;
    size_t size;
    uint32_t string_storage, memory;
    uint16_t error;
  } cases[] = {
      {"empty", 0, 100000, 100000, 62},
      {"string storage one short", 1000, 1000 + 1279, 100000, 14},
      {"string storage just enough", 1000, 1000 + 1280, 100000, 0},
      {"memory one short (odd size takes a whole word)", 999, 100000, 1000 + 1279, 7},
      {"memory just enough", 999, 100000, 1000 + 1280, 0},
      {"no console figures at all", 10, 0, 0, 14},
      {"largest file", 65535, 200000, 200000, 0},
      {"64 KB", 65536, 200000, 200000, 14},
      {"larger", 70000, 200000, 200000, 14},
  };
  // The two figures measure different needs: string storage is checked against the file size,
  // memory against the size rounded up to a word. So 999 bytes need 1000 + 1280 bytes of memory,
  // and 1000 + 1279 is one short.
  for (const auto& c : cases) {
    pc.Write('C', "T.TXT", std::string(c.size, 'x'));
    pc.free_string_storage = c.string_storage;
    pc.free_memory = c.memory;
    const uint16_t count = LoadTextFile(pc.s(), "C:\\T.TXT");
    EXPECT_EQ(DosErrorCode(pc.s()), c.error) << c.what;
    if (c.error == 0) {
      // The file is all 'x' with no CR, so whatever its size it is one line.
      EXPECT_EQ(count, 1) << c.what;
      EXPECT_EQ(pc.s().text_buffer.size(), (c.size + 1) / 2 * 2) << c.what;
      LineArray lines(2);
      TakeLines(pc.s(), lines);
      EXPECT_EQ(lines[1].size(), c.size) << c.what;
    } else {
      EXPECT_TRUE(pc.s().text_buffer.empty()) << c.what;
    }
    // Checked per case, so that a handle left open is reported with the case that caused it.
    EXPECT_EQ(pc.OpenEntries(), entries) << c.what;
  }
}

TEST_F(TextFileTest, LoadPassesOnTheErrorsOfOpenAndRead) {
  LoadTextFile(pc.s(), "C:\\MISSING.TXT");
  EXPECT_EQ(DosErrorCode(pc.s()), 53);
  LoadTextFile(pc.s(), "");
  EXPECT_EQ(DosErrorCode(pc.s()), 64);
  pc.Write('C', "RO.TXT", "A\r\n");
  pc.SetAttributes("C:\\RO.TXT", 0x01);  // opened for reading and writing: refused
  LoadTextFile(pc.s(), "C:\\RO.TXT");
  EXPECT_EQ(DosErrorCode(pc.s()), 75);
  pc.Write('C', "HELD.TXT", "A\r\n");
  pc.Fault("C:open:HELD.TXT:sharing");
  LoadTextFile(pc.s(), "C:\\HELD.TXT");
  EXPECT_EQ(DosErrorCode(pc.s()), 86);
  pc.Write('C', "BAD.TXT", "A\r\n");
  pc.Fault("C:read:1:device=4");
  LoadTextFile(pc.s(), "C:\\BAD.TXT");
  EXPECT_EQ(DosErrorCode(pc.s()), 57);  // a read error stays though the close succeeds
  EXPECT_TRUE(pc.s().text_buffer.empty());
  EXPECT_EQ(pc.transcript(), "");
}

TEST_F(TextFileTest, SaveWritesElementsOneToTheLastUsedOne) {
  struct Case {
    LineArray lines;
    std::string saved;
  } cases[] = {
      {{"zero", "1", "2", "3", "4", "5"}, "1\r\n2\r\n3\r\n4\r\n5\r\n"},  // element 0 never
      {{"", "A", "", "B", "", ""}, "A\r\n\r\nB\r\n"},
      {{"zero", "", ""}, ""},
      {{}, ""},
  };
  for (const auto& c : cases) {
    // The old contents show that a save replaces the file, even when there is no line to write and
    // it only becomes empty.
    pc.Write('C', "OUT.TXT", "old");
    SaveTextFile(pc.s(), "C:\\OUT.TXT", c.lines);
    EXPECT_EQ(DosErrorCode(pc.s()), 0);
    EXPECT_EQ(pc.Read('C', "OUT.TXT"), c.saved);
  }
}

TEST_F(TextFileTest, SaveRefusalsLeaveTheFileAsItWas) {
  const LineArray ten = {"", "0123456789"};  // 12 bytes joined
  LineArray huge(3);
  huge[1] = std::string(65533, 'x');  // 65535 joined: fits
  // LastUsedLine stops at element 1, so this one adds nothing. Its CR LF would bring the total to
  // 65537 and the save would be refused.
  huge[2] = "";
  struct Case {
    const char* what;
    LineArray lines;
    uint32_t memory;
    uint16_t error;
    bool read_only;
  } cases[] = {
      {"memory one short", ten, 12 + 1279, 7, false},
      {"memory just enough", ten, 12 + 1280, 0, false},
      {"largest file", huge, 200000, 0, false},
      {"joined 64 KB", {"", std::string(65534, 'x')}, 200000, 7, false},
      {"read-only file", ten, 100000, 87, true},
  };
  for (const auto& c : cases) {
    pc.Write('C', "OUT.TXT", "old");
    if (c.read_only) pc.SetAttributes("C:\\OUT.TXT", 0x01);
    pc.free_memory = c.memory;
    SaveTextFile(pc.s(), "C:\\OUT.TXT", c.lines);
    EXPECT_EQ(DosErrorCode(pc.s()), c.error) << c.what;
    if (c.error != 0) {
      // The memory and size refusals come before CreateFile, and on the read-only file the create
      // itself fails, so the old text survives in each case.
      EXPECT_EQ(pc.Read('C', "OUT.TXT"), "old") << c.what;
    } else {
      EXPECT_EQ(pc.Read('C', "OUT.TXT").size(), JoinedSize(c.lines, LastUsedLine(c.lines)))
          << c.what;
    }
    // The save after the loop uses the same file and would be refused if it were still read-only.
    if (c.read_only) pc.SetAttributes("C:\\OUT.TXT", 0);
  }
  // An array with nothing to write needs no memory.
  pc.free_memory = 0;
  // With a total of 0 the memory check is skipped; the save ends after CreateFile has emptied the
  // file.
  SaveTextFile(pc.s(), "C:\\OUT.TXT", LineArray(3));
  EXPECT_EQ(DosErrorCode(pc.s()), 0);
  EXPECT_EQ(pc.Read('C', "OUT.TXT"), "");
}

TEST_F(TextFileTest, SaveReportsWriteFailures) {
  SaveTextFile(pc.s(), "A:\\OUT.TXT", {"", "A"});  // write-protected
  EXPECT_EQ(DosErrorCode(pc.s()), 70);
  pc.Fault("C:full-after=10");
  // The joined text is 12 bytes, more than the disk takes, so the write falls short. The 61 must
  // also outlast the close that follows.
  SaveTextFile(pc.s(), "C:\\OUT.TXT", {"", "0123456789"});
  EXPECT_EQ(DosErrorCode(pc.s()), 61);
  EXPECT_EQ(pc.transcript(), "");
}

TEST_F(TextFileTest, FileServicesOnHandles) {
  pc.Write('C', "F.BIN", "0123456789");
  // Starts at a value that is neither -1 nor a likely handle, so the check below shows that
  // OpenFile stored one.
  int16_t handle = 99;
  OpenFile(pc.s(), "C:\\F.BIN", handle);
  ASSERT_EQ(DosErrorCode(pc.s()), 0);
  EXPECT_GE(handle, 5);

  std::vector<uint8_t> buffer(8, 0);
  ReadBlock(pc.s(), handle, buffer, 3);
  EXPECT_EQ(DosErrorCode(pc.s()), 0);
  EXPECT_EQ(FileSize(pc.s(), handle), 10);  // and the position stays at 3
  // Reading '3' proves that FileSize put the position back after its seek to the end.
  ReadBlock(pc.s(), handle, buffer, 1);
  EXPECT_EQ(buffer[0], '3');
  // The buffer holds 8 bytes, so 9 is one too many. The refused calls must not move the position:
  // it stays at 4, which leaves the 6 bytes the next read relies on.
  for (uint32_t count : {0u, 9u, 0x10000u}) {  // 0, more than the buffer, above 16 bits
    ReadBlock(pc.s(), handle, buffer, count);
    EXPECT_EQ(DosErrorCode(pc.s()), 83) << count;
    WriteBlock(pc.s(), handle, buffer, count);
    EXPECT_EQ(DosErrorCode(pc.s()), 83) << count;
  }
  ReadBlock(pc.s(), handle, buffer, 8);  // 6 bytes left
  EXPECT_EQ(DosErrorCode(pc.s()), 62);

  for (int16_t standard = 0; standard <= 4; ++standard) {
    // Clears the error first, so that a 52 from the previous round cannot pass for this one's.
    pc.s().service_error = 0;
    CloseFile(pc.s(), standard);
    EXPECT_EQ(DosErrorCode(pc.s()), 52) << standard;
    // The device query 4400h fails on a closed handle, so no carry shows that the refused close
    // left the handle open.
    EXPECT_FALSE(pc.Dos({.ax = 0x4400, .bx = static_cast<uint16_t>(standard)}).carry());
  }
  CloseFile(pc.s(), handle);
  EXPECT_EQ(DosErrorCode(pc.s()), 0);
  CloseFile(pc.s(), handle);  // closed already
  EXPECT_EQ(DosErrorCode(pc.s()), 52);
  EXPECT_EQ(FileSize(pc.s(), handle), -1);
  EXPECT_EQ(DosErrorCode(pc.s()), 52);

  // The variable still holds the number of the closed handle, so the -1 must come from this failed
  // open.
  OpenFile(pc.s(), "C:\\NONE", handle);
  EXPECT_EQ(handle, -1);
  EXPECT_EQ(DosErrorCode(pc.s()), 53);

  // The file still has its ten bytes here; creating it again must empty it.
  CreateFile(pc.s(), "C:\\F.BIN");
  EXPECT_EQ(DosErrorCode(pc.s()), 0);
  EXPECT_EQ(pc.Read('C', "F.BIN"), "");
  CreateFile(pc.s(), std::string(65, 'X'));
  EXPECT_EQ(DosErrorCode(pc.s()), 64);
}

}  // namespace
}  // namespace services
