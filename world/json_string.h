#pragma once

// JSON strings as qvpc's reports and the web engine's summaries write them.

#include <string>
#include <string_view>

namespace world {

// `text` as a JSON string in double quotes: the quote and the backslash escaped, control
// characters and DEL as \b, \f, \n, \r, \t or \u00XX, UTF-8 characters as they stand, and each
// byte that starts no whole UTF-8 character as \ufffd, so that the output is always UTF-8.
std::string JsonString(std::string_view text);

}  // namespace world
