#pragma once

#include <cstdint>
#include <string>

namespace pc {

// Appends the two upper-case hex digits of a byte, as the event log and the screen dumps write
// bytes.
inline void AppendHex(std::string& out, uint8_t byte) {
  constexpr char kDigits[] = "0123456789ABCDEF";
  out.push_back(kDigits[byte >> 4]);
  out.push_back(kDigits[byte & 15]);
}

}  // namespace pc
