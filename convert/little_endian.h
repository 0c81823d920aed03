#pragma once

#include <array>
#include <cstdint>
#include <span>

namespace convert {

// The record counts at the start of the data files are 16-bit little-endian words.
inline uint16_t ReadWord(std::span<const uint8_t, 2> bytes) {
  return static_cast<uint16_t>(bytes[0] | (bytes[1] << 8));
}

inline std::array<uint8_t, 2> WordBytes(uint16_t value) {
  return {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8)};
}

}  // namespace convert
