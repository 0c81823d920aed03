#include "convert/scrambler.h"

#include <algorithm>
#include <array>
#include <cstddef>

#include "convert/field_key.h"

namespace convert {
namespace {

constexpr uint8_t kLowSevenBits = 0x7F;
// Character codes are stored as reduced values: the code minus 33, modulo 128.
constexpr int kFirstFieldChar = 33;
// The character that kPadValue comes back as; it ends an unscrambled text.
constexpr uint8_t kEndMarkChar = kPadValue + kFirstFieldChar;

using WorkArea = std::array<uint8_t, kMaxFieldWidth + 1>;

uint8_t KeyAt(int position) {
  return static_cast<uint8_t>(kFieldKey[static_cast<std::size_t>(position) % kFieldKey.size()]);
}

uint8_t Reduce(int value) {
  return static_cast<uint8_t>(value & kLowSevenBits);
}

// Room for the field and its NUL inside the caller's buffer.
int UsableWidth(int width, std::size_t buffer_size) {
  const int room = static_cast<int>(std::min<std::size_t>(buffer_size - 1, kMaxFieldWidth));
  return std::clamp(width, 0, room);
}

std::span<uint8_t> AsBytes(std::span<char> buffer) {
  return {reinterpret_cast<uint8_t*>(buffer.data()), buffer.size()};
}

}  // namespace

void TransposeBits(std::span<const uint8_t> source, std::span<uint8_t> dest, int width) {
  const int n = std::clamp(width, 0, static_cast<int>(std::min(source.size(), dest.size())));
  std::fill_n(dest.begin(), n, uint8_t{0});
  for (int k = 0; k < kBitsPerValue * n; ++k) {
    const int bit = (source[k / kBitsPerValue] >> (k % kBitsPerValue)) & 1;
    dest[k % n] = static_cast<uint8_t>(dest[k % n] | (bit << (k / n)));
  }
}

void UntransposeBits(std::span<const uint8_t> source, std::span<uint8_t> dest, int width) {
  const int n = std::clamp(width, 0, static_cast<int>(std::min(source.size(), dest.size())));
  std::fill_n(dest.begin(), n, uint8_t{0});
  for (int k = 0; k < kBitsPerValue * n; ++k) {
    const int bit = (source[k % n] >> (k / n)) & 1;
    dest[k / kBitsPerValue] =
        static_cast<uint8_t>(dest[k / kBitsPerValue] | (bit << (k % kBitsPerValue)));
  }
}

int ScrambleField(std::span<uint8_t> buffer, int width) {
  if (buffer.empty()) return 0;
  const int n = UsableWidth(width, buffer.size());
  WorkArea a{};
  bool text_ended = false;
  for (int i = 0; i < n; ++i) {
    text_ended = text_ended || buffer[i] == 0;
    const uint8_t value = text_ended ? kPadValue : Reduce(buffer[i] - kFirstFieldChar);
    a[i] = Reduce(value + KeyAt(i));
  }
  WorkArea b{};
  TransposeBits(a, b, n);
  for (int i = 0; i < n; ++i) {
    buffer[i] = static_cast<uint8_t>(Reduce(b[i] + KeyAt(i)) + kFirstFieldChar);
  }
  buffer[n] = 0;
  return n;
}

int UnscrambleField(std::span<uint8_t> buffer, int width) {
  if (buffer.empty()) return 0;
  const int n = UsableWidth(width, buffer.size());
  WorkArea a{};
  bool input_ended = false;
  for (int i = 0; i < n; ++i) {
    input_ended = input_ended || buffer[i] == 0;
    const int c = input_ended ? kFirstFieldChar : buffer[i];
    a[i] = Reduce(c - kFirstFieldChar - KeyAt(i));
  }
  WorkArea b{};
  UntransposeBits(a, b, n);
  int end = n;
  for (int i = 0; i < n; ++i) {
    buffer[i] = static_cast<uint8_t>(Reduce(b[i] - KeyAt(i)) + kFirstFieldChar);
    if (end == n && buffer[i] == kEndMarkChar) end = i;
  }
  buffer[end] = 0;
  return n;
}

int ScrambleField(std::span<char> buffer, int width) {
  return ScrambleField(AsBytes(buffer), width);
}

int UnscrambleField(std::span<char> buffer, int width) {
  return UnscrambleField(AsBytes(buffer), width);
}

std::string Scramble(std::string_view text, int width) {
  const int n = std::clamp(width, 0, kMaxFieldWidth);
  std::string buffer(static_cast<std::size_t>(n) + 1, '\0');
  text.copy(buffer.data(), static_cast<std::size_t>(n));
  ScrambleField(std::span<char>(buffer), n);
  buffer.resize(static_cast<std::size_t>(n));
  return buffer;
}

std::string Unscramble(std::string_view field, int width) {
  const int n = std::clamp(width, 0, kMaxFieldWidth);
  std::string buffer(static_cast<std::size_t>(n) + 1, '\0');
  field.copy(buffer.data(), static_cast<std::size_t>(n));
  UnscrambleField(std::span<char>(buffer), n);
  buffer.resize(buffer.find('\0'));
  return buffer;
}

}  // namespace convert
