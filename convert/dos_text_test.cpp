#include "convert/dos_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace convert {
namespace {

std::vector<uint8_t> Raw(std::string_view text) {
  return {text.begin(), text.end()};
}

TEST(DosTextDecoderTest, ReadsTextAsTextModeDoes) {
  struct Case {
    const char* name;
    std::string raw;
    std::string text;
  };
  const Case kCases[] = {
      {"CR LF becomes LF", "a=1\r\nb=2\r\n", "a=1\nb=2\n"},
      {"lone CR and LF stay", "a\rb\nc", "a\rb\nc"},
      {"CR CR LF keeps the first CR", "a\r\r\nb", "a\r\nb"},
      {"end-of-file mark ends the text",
       "a=1\r\n\x1A"
       "b=2",
       "a=1\n"},
      {"CR before the mark is kept", "a\r\x1A", "a\r"},
      {"CR at the very end is kept", "a\r", "a\r"},
      {"empty", "", ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(DecodeDosText(Raw(c.raw)), c.text);
  }
}

TEST(DosTextDecoderTest, PiecesOfAnySizeGiveTheSameText) {
  const std::string raw =
      "k=v\r\n\r\nx=\ry\r\n\x1A"
      "zz";
  for (std::size_t piece = 1; piece <= raw.size(); ++piece) {
    DosTextDecoder decoder;
    for (std::size_t i = 0; i < raw.size(); i += piece) {
      decoder.Feed(Raw(std::string_view(raw).substr(i, piece)));
    }
    EXPECT_TRUE(decoder.ended());
    EXPECT_EQ(decoder.size(), 10u);
    EXPECT_EQ(decoder.Finish(), "k=v\n\nx=\ry\n") << "pieces of " << piece;
  }
}

}  // namespace
}  // namespace convert
