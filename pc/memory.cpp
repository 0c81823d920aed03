#include "pc/memory.h"

#include <algorithm>
#include <cassert>

namespace pc {

std::span<uint8_t> Memory::Span(uint32_t linear, size_t n) {
  assert(linear + n <= kMemoryBytes);
  return {bytes_.data() + linear, n};
}

std::span<const uint8_t> Memory::Span(uint32_t linear, size_t n) const {
  assert(linear + n <= kMemoryBytes);
  return {bytes_.data() + linear, n};
}

void Memory::CopyIn(uint32_t linear, std::span<const uint8_t> src) {
  for (size_t i = 0; i < src.size(); ++i) Poke(linear + static_cast<uint32_t>(i), src[i]);
}

void Memory::CopyOut(uint32_t linear, std::span<uint8_t> dst) const {
  for (size_t i = 0; i < dst.size(); ++i) dst[i] = Peek(linear + static_cast<uint32_t>(i));
}

void Memory::Fill(uint32_t linear, size_t n, uint8_t v) {
  for (size_t i = 0; i < n; ++i) Poke(linear + static_cast<uint32_t>(i), v);
}

}  // namespace pc
