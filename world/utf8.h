#pragma once

// UTF-8 text as key scripts and the files qvpc writes hold it.

#include <cstddef>
#include <string_view>

namespace world {

// A UTF-8 character at the start of `text`: its code point and its length in bytes. The length
// is 0 when the bytes are no whole, shortest-form sequence of a Unicode scalar value (a stray
// continuation byte, a sequence cut short, an overlong form, a surrogate, past U+10FFFF).
struct Utf8Char {
  char32_t code_point = 0;
  size_t length = 0;
};
Utf8Char DecodeUtf8(std::string_view text);

}  // namespace world
