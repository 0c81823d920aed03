#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace convert {

// The scrambler works on 7-bit values in two work areas of 128 bytes, so a field is at most 127
// characters wide. A scrambled field consists of the characters 33 to 160 only: no blank, no CR,
// LF or end-of-file mark (26), so it can be stored as a line of a text file.
inline constexpr int kMaxFieldWidth = 127;
inline constexpr int kBitsPerValue = 7;
// Reduced value of the positions behind the end of a text; it is restored as the character 128,
// which therefore ends an unscrambled text.
inline constexpr uint8_t kPadValue = 95;

// Both directions work in place on a buffer holding a NUL-terminated text and return the width
// actually used. That width is the requested one clamped to 0..kMaxFieldWidth and to
// buffer.size() - 1, so that the field and its NUL always fit; nothing is read or written outside
// the buffer. An empty buffer is left alone and gives 0.
//
// ScrambleField: afterwards the buffer holds exactly width scrambled characters and a NUL. Only
// the first width characters of the text count; a shorter text is filled with kPadValue.
int ScrambleField(std::span<uint8_t> buffer, int width);
int ScrambleField(std::span<char> buffer, int width);

// UnscrambleField: the buffer holds width scrambled characters; afterwards it holds the restored
// text, terminated by a NUL at or before position width. An input that ends (NUL) before width
// characters is read as if the missing characters were 33, the lowest scrambled character; the
// bytes behind its NUL are never read.
int UnscrambleField(std::span<uint8_t> buffer, int width);
int UnscrambleField(std::span<char> buffer, int width);

// The bit transposition of the scrambler and its inverse, on 7-bit values. TransposeBits reads
// source[0..width-1] as one stream in which stream bit 7i + b is bit b of source[i] and deals it
// out: stream bit k becomes bit (k div width) of dest[k mod width]. Bit 7 of the input is
// ignored and bit 7 of the output is 0. The width is clamped to 0 and to the sizes of both spans;
// dest[0..width-1] is overwritten whole.
void TransposeBits(std::span<const uint8_t> source, std::span<uint8_t> dest, int width);
void UntransposeBits(std::span<const uint8_t> source, std::span<uint8_t> dest, int width);

// String forms of the two directions. Scramble gives exactly the clamped width of characters;
// Unscramble gives the restored text. A NUL inside the argument ends it, as in the buffer form.
std::string Scramble(std::string_view text, int width);
std::string Unscramble(std::string_view field, int width);

}  // namespace convert
