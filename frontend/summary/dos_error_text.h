// DOS's error codes in words, for messages to the user.
#pragma once

#include <cstdint>
#include <string>

namespace frontend {

// "file not found" for 2; "DOS error N" alone for a code without a name.
std::string DosErrorWords(uint16_t code);
// "file not found (DOS error 2)".
std::string DosErrorText(uint16_t code);
// The INT 24h device error K in words: "drive not ready" for 2.
std::string DeviceErrorWords(uint16_t code);

}  // namespace frontend
