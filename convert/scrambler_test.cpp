#include "convert/scrambler.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "convert/field_key.h"

namespace convert {
namespace {

using Bytes = std::vector<uint8_t>;

Bytes Transposed(const Bytes& source) {
  Bytes dest(source.size(), 0xEE);
  TransposeBits(source, dest, static_cast<int>(source.size()));
  return dest;
}

Bytes Untransposed(const Bytes& source) {
  Bytes dest(source.size(), 0xEE);
  UntransposeBits(source, dest, static_cast<int>(source.size()));
  return dest;
}

// Deterministic filler: the characters 33 to 160 without 128, the ones that survive a round trip.
std::string FieldText(std::size_t length) {
  std::string text;
  for (std::size_t i = 0; text.size() < length; ++i) {
    const int c = 33 + static_cast<int>((i * 37) % 128);
    if (c != 128) text.push_back(static_cast<char>(c));
  }
  return text;
}

uint8_t Key(std::size_t position) {
  return static_cast<uint8_t>(kFieldKey[position % kFieldKey.size()]);
}

TEST(TransposeBitsTest, WidthThreeExample) {
  EXPECT_EQ(Transposed({127, 0, 0}), (Bytes{7, 3, 3}));
  EXPECT_EQ(Untransposed({7, 3, 3}), (Bytes{127, 0, 0}));
}

TEST(TransposeBitsTest, WidthOneChangesNothing) {
  for (int v = 0; v < 128; ++v) {
    const Bytes value{static_cast<uint8_t>(v)};
    EXPECT_EQ(Transposed(value), value);
    EXPECT_EQ(Untransposed(value), value);
  }
}

// Width 2: B[0] holds bits 0, 2, 4, 6 of A[0] followed by bits 1, 3, 5 of A[1]; B[1] holds bits
// 1, 3, 5 of A[0] followed by bits 0, 2, 4, 6 of A[1].
TEST(TransposeBitsTest, WidthTwoDealsBitsAlternately) {
  struct Case {
    int source_index, source_bit, dest_index, dest_bit;
  };
  constexpr Case kCases[] = {
      {0, 0, 0, 0}, {0, 2, 0, 1}, {0, 4, 0, 2}, {0, 6, 0, 3}, {1, 1, 0, 4},
      {1, 3, 0, 5}, {1, 5, 0, 6}, {0, 1, 1, 0}, {0, 3, 1, 1}, {0, 5, 1, 2},
      {1, 0, 1, 3}, {1, 2, 1, 4}, {1, 4, 1, 5}, {1, 6, 1, 6},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << "A[" << c.source_index << "] bit " << c.source_bit);
    Bytes a(2, 0);
    a[c.source_index] = static_cast<uint8_t>(1 << c.source_bit);
    Bytes b(2, 0);
    b[c.dest_index] = static_cast<uint8_t>(1 << c.dest_bit);
    EXPECT_EQ(Transposed(a), b);
    EXPECT_EQ(Untransposed(b), a);
  }
}

// Stream bit k (bit k mod 7 of A[k div 7]) goes to bit k div n of B[k mod n].
TEST(TransposeBitsTest, EachStreamBitLandsWhereTheStreamRuleSays) {
  for (const int n : {3, 7, 10, 11, 64, 127}) {
    for (int k = 0; k < 7 * n; ++k) {
      SCOPED_TRACE(testing::Message() << "width " << n << ", stream bit " << k);
      Bytes a(n, 0);
      a[k / 7] = static_cast<uint8_t>(1 << (k % 7));
      Bytes b(n, 0);
      b[k % n] = static_cast<uint8_t>(1 << (k / n));
      ASSERT_EQ(Transposed(a), b);
      ASSERT_EQ(Untransposed(b), a);
    }
  }
}

TEST(TransposeBitsTest, UntransposeUndoesTransposeAndIgnoresBitSeven) {
  uint32_t seed = 12345;
  for (int n = 0; n <= kMaxFieldWidth; ++n) {
    Bytes values(n);
    for (uint8_t& v : values) {
      seed = seed * 1103515245u + 12345u;
      v = static_cast<uint8_t>(seed >> 24);  // all eight bits, so bit 7 is often set
    }
    Bytes expected = values;
    for (uint8_t& v : expected) v &= 0x7F;
    const Bytes transposed = Transposed(values);
    for (const uint8_t v : transposed) ASSERT_LT(v, 128) << "width " << n;
    Bytes with_bit_seven = transposed;
    for (uint8_t& v : with_bit_seven) v |= 0x80;
    ASSERT_EQ(Untransposed(with_bit_seven), expected) << "width " << n;
  }
}

TEST(TransposeBitsTest, NeverWritesBeyondTheShorterSpan) {
  const Bytes source{127, 0, 0};
  Bytes dest(5, 0xEE);
  TransposeBits(source, dest, 10);
  EXPECT_EQ(dest, (Bytes{7, 3, 3, 0xEE, 0xEE}));
  Bytes back(2, 0xEE);
  UntransposeBits(dest, back, -4);
  EXPECT_EQ(back, (Bytes{0xEE, 0xEE}));
}

// With width 1 the transposition changes nothing, so a character c is scrambled to
// 33 + (c - 33 + 2 K[0]) mod 128 and the empty text to 33 + (95 + 2 K[0]) mod 128.
TEST(ScrambleFieldTest, WidthOneAddsTheFirstKeyTwice) {
  for (const int c : {33, int{'A'}, int{'z'}, 160}) {
    const std::string expected(1, static_cast<char>(33 + (c - 33 + 2 * Key(0)) % 128));
    EXPECT_EQ(Scramble(std::string(1, static_cast<char>(c)), 1), expected) << "character " << c;
  }
  EXPECT_EQ(Scramble("", 1), std::string(1, static_cast<char>(33 + (95 + 2 * Key(0)) % 128)));
}

// Add K[i mod 10], transpose, add K[i mod 10] again; at width 23 the key repeats twice.
TEST(ScrambleFieldTest, KeysEachPositionBeforeAndAfterTheTransposition) {
  const std::string text = "qvpassDir=C:\\QVMAIN";  // 19 characters, filled to 23
  const std::size_t n = 23;
  Bytes a(n);
  for (std::size_t i = 0; i < n; ++i) {
    const uint8_t reduced = i < text.size() ? static_cast<uint8_t>(text[i] - 33) : 95;
    a[i] = static_cast<uint8_t>((reduced + Key(i)) % 128);
  }
  const Bytes b = Transposed(a);
  std::string expected;
  for (std::size_t i = 0; i < n; ++i)
    expected.push_back(static_cast<char>(33 + (b[i] + Key(i)) % 128));
  EXPECT_EQ(Scramble(text, static_cast<int>(n)), expected);
}

TEST(ScrambleFieldTest, RoundTripsAtEveryWidth) {
  const std::string source = FieldText(kMaxFieldWidth);
  for (int width = 0; width <= kMaxFieldWidth; ++width) {
    for (const int length : {0, width / 2, width - 1, width, kMaxFieldWidth}) {
      if (length < 0) continue;
      const std::string text = source.substr(0, static_cast<std::size_t>(length));
      const std::string field = Scramble(text, width);
      ASSERT_EQ(field.size(), static_cast<std::size_t>(width));
      ASSERT_EQ(Unscramble(field, width), text.substr(0, static_cast<std::size_t>(width)))
          << "width " << width << ", text length " << length;
    }
  }
}

TEST(ScrambleFieldTest, TextFormsComeBackAsDocumented) {
  struct Case {
    const char* name;
    std::string text;
    int width;
    std::string restored;
  };
  const Case kCases[] = {
      {"empty text", "", 5, ""},
      {"width 0", "ABC", 0, ""},
      {"longer than the width", "SuperUser", 5, "Super"},
      {"exactly as long", "10/01/91", 8, "10/01/91"},
      {"filled to the width", "SuperUser", 11, "SuperUser"},
      {"blank comes back as 160", "a b", 3,
       "a\xA0"
       "b"},
      {"tab", "\t", 1, "\x89"},         // 33 + (9 - 33) mod 128 = 137
      {"code 255", "\xFF", 1, "\x7F"},  // 33 + 222 mod 128 = 127
      {"code 161", "\xA1", 1, "!"},     // 33 + 128 mod 128 = 33
      {"code 200", "\xC8", 1, "H"},     // 33 + 167 mod 128 = 72
      {"code 128 ends the text",
       "AB\x80"
       "CD",
       5, "AB"},
      {"code 128 first",
       "\x80"
       "AB",
       3, ""},
      {"code 128 in the last position", "ABCD\x80", 5, "ABCD"},
      {"code 128 behind the width", "ABC\x80", 3, "ABC"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const std::string field = Scramble(c.text, c.width);
    EXPECT_EQ(field.size(), static_cast<std::size_t>(c.width));
    EXPECT_EQ(Unscramble(field, c.width), c.restored);
  }
}

TEST(ScrambleFieldTest, FillIsTheValueOfCharacter128) {
  for (const int width : {1, 8, 11, 126}) {
    EXPECT_EQ(Scramble("", width), Scramble(std::string(width, '\x80'), width)) << width;
    EXPECT_EQ(Scramble("Sup", width), Scramble("Sup" + std::string(width, '\x80'), width)) << width;
  }
}

TEST(ScrambleFieldTest, OutputHasOnlyCharacters33To160) {
  std::string every_code;
  for (int c = 1; c < 256; ++c) every_code.push_back(static_cast<char>(c));
  for (int width = 0; width <= kMaxFieldWidth; ++width) {
    for (const std::string& text :
         {std::string(), every_code, every_code.substr(100), FieldText(40)}) {
      const std::string field = Scramble(text, width);
      ASSERT_EQ(field.size(), static_cast<std::size_t>(width));
      for (const char ch : field) {
        const int code = static_cast<unsigned char>(ch);
        ASSERT_GE(code, 33) << "width " << width;
        ASSERT_LE(code, 160) << "width " << width;
      }
    }
  }
}

TEST(ScrambleFieldTest, DependsOnlyOnTextAndWidth) {
  EXPECT_EQ(Scramble("minPasswordLen=4", 16), Scramble("minPasswordLen=4", 16));
  // Whatever lies behind the terminator is not part of the text.
  std::array<char, 12> clean{"Super"};
  std::array<char, 12> dirty{};
  dirty.fill('X');
  std::copy_n("Super", 6, dirty.begin());
  ScrambleField(clean, 11);
  ScrambleField(dirty, 11);
  EXPECT_EQ(clean, dirty);
  EXPECT_EQ(std::string(clean.data()), Scramble("Super", 11));
}

// A log record: name field of 12 bytes at width 11, date and time fields of 9 bytes at width 8.
TEST(ScrambleFieldTest, WritesWidthCharactersAndNulAndNothingElse) {
  std::array<uint8_t, 31> record{};
  record.fill(0xEE);
  std::copy_n("Super", 6, record.begin());
  std::copy_n("10/01/91", 9, record.begin() + 12);
  record[30] = 'Y';
  const std::span<uint8_t> all(record);
  EXPECT_EQ(ScrambleField(all.subspan(0, 12), 11), 11);
  EXPECT_EQ(ScrambleField(all.subspan(12, 9), 8), 8);
  for (int i = 0; i < 11; ++i) EXPECT_GE(record[i], 33) << i;
  EXPECT_EQ(record[11], 0);
  EXPECT_EQ(record[20], 0);
  for (int i = 21; i < 30; ++i) EXPECT_EQ(record[i], 0xEE) << i;
  EXPECT_EQ(record[30], 'Y');
  EXPECT_EQ(UnscrambleField(all.subspan(0, 12), 11), 11);
  EXPECT_EQ(UnscrambleField(all.subspan(12, 9), 8), 8);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(record.data())), "Super");
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(record.data() + 12)), "10/01/91");
}

TEST(ScrambleFieldTest, WidthIsClampedToLimitsAndBuffer) {
  struct Case {
    const char* name;
    std::size_t buffer_size;
    int width;
    int used;
  };
  const Case kCases[] = {
      {"negative width", 10, -3, 0},
      {"width above 127", 200, 300, 127},
      {"width 16-bit maximum", 200, 32767, 127},
      {"buffer without room for the NUL", 6, 6, 5},
      {"buffer of one byte", 1, 8, 0},
      {"empty buffer", 0, 8, 0},
  };
  const std::string text = FieldText(199);
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // Exactly sized heap buffers, so that the sanitizer sees any access outside them.
    std::vector<char> buffer(text.begin(), text.begin() + static_cast<long>(c.buffer_size));
    if (!buffer.empty()) buffer.back() = '\0';
    const std::vector<char> before = buffer;
    ASSERT_EQ(ScrambleField(buffer, c.width), c.used);
    if (c.buffer_size == 0) continue;
    EXPECT_EQ(buffer[c.used], '\0');
    EXPECT_TRUE(std::equal(buffer.begin() + c.used + 1, buffer.end(), before.begin() + c.used + 1));
    EXPECT_EQ(std::string(buffer.data()), Scramble(text.substr(0, c.used), c.used));
    ASSERT_EQ(UnscrambleField(buffer, c.width), c.used);
    EXPECT_EQ(std::string(buffer.data()), text.substr(0, c.used));
  }
  EXPECT_EQ(Scramble(text, 300), Scramble(text, 127));
  EXPECT_EQ(Unscramble(Scramble(text, 300), 300), text.substr(0, 127));
  EXPECT_EQ(Scramble(text, -1), "");
  EXPECT_EQ(Unscramble("ABC", -1), "");
}

// The characters missing behind a short input are read as 33, and nothing behind its NUL is read.
TEST(UnscrambleFieldTest, ShortInputIsFilledWithTheLowestScrambledCharacter) {
  const int width = 10;
  const std::string field = Scramble("SuperUser", width);
  const std::string filled = field.substr(0, 3) + std::string(width - 3, '!');

  std::vector<char> buffer(width + 1, 'X');
  std::copy_n(field.begin(), 3, buffer.begin());
  buffer[3] = '\0';
  UnscrambleField(buffer, width);
  EXPECT_EQ(std::string(buffer.data()), Unscramble(filled, width));

  EXPECT_EQ(Unscramble(field.substr(0, 3), width), Unscramble(filled, width));
  EXPECT_EQ(Unscramble("", width), Unscramble(std::string(width, '!'), width));
}

}  // namespace
}  // namespace convert
