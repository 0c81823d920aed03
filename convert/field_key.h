#pragma once

#include <algorithm>
#include <array>
#include <cstdint>

namespace convert {

// The key of the field scrambler. The product reads the same scrambled files (its log and its
// settings) with the same ten values: changing one entry makes every file written by the installer
// unreadable to the product. Position i of a field uses entry i mod 10.
using FieldKey = std::array<uint16_t, 10>;

inline constexpr FieldKey kFieldKey = {23, 87, 41, 112, 5, 66, 99, 18, 74, 53};

static_assert(std::all_of(kFieldKey.begin(), kFieldKey.end(),
                          [](uint16_t k) { return k > 0 && k < 128; }),
              "every key entry is a positive 7-bit value");

}  // namespace convert
