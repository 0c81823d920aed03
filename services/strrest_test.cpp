#include "services/strrest.h"

#include <gtest/gtest.h>

#include "harness/test_pc.h"
#include "services/error_state.h"

namespace services {
namespace {

using namespace std::string_literals;

std::vector<uint8_t> Bytes(const std::string& s) {
  return {s.begin(), s.end()};
}

struct StrrestTest : ::testing::Test {
  harness::PcBuilder builder;
  std::unique_ptr<pc::Machine> machine = builder.Build();
  Services s{*machine, pc::KernelOf(*machine).current_psp()};
};

TEST_F(StrrestTest, BufferSplitsIntoLinesByTheTextRules) {
  struct Case {
    std::string bytes;
    uint16_t count_lines;  // CountLines over all the bytes
    std::vector<std::string> lines;
  } cases[] = {
      {"A\r\nB\r\n", 2, {"A", "B"}},
      {"A\r\nB", 2, {"A", "B"}},              // last line without line end
      {"A\r\nB\r\n\x1A", 3, {"A", "B"}},      // end-of-file mark
      {"A\r\n\0\0\0"s, 2, {"A"}},             // NUL tail
      {"A\r\n\x1A\0"s, 2, {"A"}},             // mark, then NULs
      {"A\x1A\x1A", 1, {"A\x1A"}},            // only the last byte is the mark
      {"A", 1, {"A"}},                        // one character
      {"\r", 1, {""}},                        // one line end alone
      {"A\r\n\r\nB\r\n", 3, {"A", "", "B"}},  // empty line inside
      {"A\r\n\r\n", 2, {"A", ""}},            // empty line at the end
      {"A\rXB\r\n", 2, {"A", "B"}},           // CR with another byte: it is lost
      {"A\r\rB", 3, {"A", "B"}},              // even when that byte is a CR
      {"A\nB\r\n", 1, {"A\nB"}},              // lone LF is a character
      {"A\0B\r\n"s, 1, {"A\0B"s}},            // NUL inside the text
      {"", 0, {}},                            // empty
      {"\x1A", 1, {}},                        // only the mark: no text
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CountLines(Bytes(c.bytes)), c.count_lines) << c.bytes;
    EXPECT_GE(c.count_lines, c.lines.size()) << c.bytes;
    s.text_buffer = Bytes(c.bytes);
    if (s.text_buffer.size() % 2) s.text_buffer.push_back(0);  // allocated in words
    LineArray lines(c.lines.size() + 2);                       // element 0 and one element to spare
    lines[0] = "zero";
    s.service_error = 71;
    BufferToLines(s, lines);
    EXPECT_EQ(s.service_error, 0) << c.bytes;
    LineArray expected = {"zero"};
    expected.insert(expected.end(), c.lines.begin(), c.lines.end());
    expected.push_back("");
    EXPECT_EQ(lines, expected) << c.bytes;
  }
}

TEST_F(StrrestTest, TooSmallAnArrayIsRefusedWith100AndLeftUnchanged) {
  s.text_buffer = Bytes("A\r\nB\r\nC\r\n");
  for (size_t size : {0, 1, 3}) {  // no element, only element 0, elements 0 to 2
    LineArray lines(size, "keep");
    BufferToLines(s, lines);
    EXPECT_EQ(DosErrorCode(s), kInsufficientElements);
    EXPECT_EQ(lines, LineArray(size, "keep"));
  }
  LineArray exact(4);
  BufferToLines(s, exact);
  EXPECT_EQ(DosErrorCode(s), 0);
  EXPECT_EQ(exact, (LineArray{"", "A", "B", "C"}));
}

TEST(Strrest, LinesJoinUpToTheLastNonEmptyElement) {
  struct Case {
    LineArray lines;
    size_t last_used;
    std::string joined;
  } cases[] = {
      {{"", "A", "", "B", "", ""}, 3, "A\r\n\r\nB\r\n"},
      {{"zero", "A", "B", "C", "D", "E"}, 5, "A\r\nB\r\nC\r\nD\r\nE\r\n"},  // element 0 never
      {{"zero", "", ""}, 0, ""},
      {{"zero"}, 0, ""},
      {{}, 0, ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(LastUsedLine(c.lines), c.last_used);
    EXPECT_EQ(JoinedSize(c.lines, c.last_used), c.joined.size());
    std::vector<uint8_t> out(c.joined.size());
    JoinLines(c.lines, out, c.last_used);
    EXPECT_EQ(std::string(out.begin(), out.end()), c.joined);
  }
}

TEST(Strrest, NextLineLengthStepsOverTheLineEnd) {
  const auto bytes = Bytes("AB\r\nC");
  size_t position = 0;
  EXPECT_EQ(NextLineLength(bytes, position, 5), 2u);
  EXPECT_EQ(position, 4u);
  EXPECT_EQ(NextLineLength(bytes, position, 5), 1u);
  EXPECT_EQ(position, 5u);
  EXPECT_EQ(TextEnd(Bytes("AB\x1A\0\0"s)), 2u);
  EXPECT_EQ(TextEnd(Bytes("\0\0"s)), 0u);
}

}  // namespace
}  // namespace services
