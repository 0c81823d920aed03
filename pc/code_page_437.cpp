#include "pc/code_page_437.h"

namespace pc {

std::optional<uint8_t> Cp437ByteFor(char32_t cp) {
  for (int b = 0x80; b <= 0xFF; ++b) {
    if (kCp437CodePoints[static_cast<size_t>(b)] == cp) return static_cast<uint8_t>(b);
  }
  switch (cp) {
    case 0x03B2:  // beta, drawn by the sharp s
      return 0xE1;
    case 0x03D5:  // the other phi
      return 0xED;
    case 0x2208:  // element of, drawn by the epsilon
      return 0xEE;
    default:
      return std::nullopt;
  }
}

}  // namespace pc
