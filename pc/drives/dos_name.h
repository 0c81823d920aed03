#pragma once

#include <array>
#include <compare>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pc {

// A directory-entry name in FCB form: 8 name bytes and 3 extension bytes, upper case, padded
// with blanks. '?' in a pattern matches any byte, the padding included.
struct DosName {
  static constexpr size_t kNameBytes = 8;
  static constexpr size_t kExtensionBytes = 3;
  static constexpr size_t kBytes = kNameBytes + kExtensionBytes;

  std::array<uint8_t, kBytes> bytes{};

  // "NAME.EXT", or "NAME" when the extension is blank.
  std::string ToString() const;
  // The characters ToString gives.
  size_t TextLength() const;
  bool HasWildcards() const;

  friend bool operator==(const DosName&, const DosName&) = default;
  // Byte by byte, as unsigned bytes (memcmp: not every standard library has <=> for arrays).
  friend std::strong_ordering operator<=>(const DosName& a, const DosName& b) {
    return std::memcmp(a.bytes.data(), b.bytes.data(), kBytes) <=> 0;
  }
};

// Directories from the root of a drive, outermost first; empty for the root itself.
using DosPath = std::vector<DosName>;

// "QVMAIN\SUB" for a path, "" for the root.
std::string DosPathToString(const DosPath& path);
// The characters DosPathToString gives.
size_t DosPathTextLength(const DosPath& path);

// Characters DOS accepts in a name besides the wildcards: A-Z, 0-9, ! # $ % & ' ( ) - @ ^ _ ` {
// } ~ and 80h-FFh. Lower-case letters are valid too and are stored upper case.
bool IsDosNameChar(uint8_t c);

// One path component as the handle calls read it: each part cut to 8 and 3 characters, a-z
// upper-cased, '*' filling the rest of its part with '?' (what follows it in the part is
// ignored), trailing blanks of a part taken as padding. nullopt for an invalid character, an
// embedded blank, a second dot or an empty name part. "." and ".." are not names.
std::optional<DosName> ParseDosName(std::string_view text);

// The name under which a host file is visible: only a valid 8.3 name that is already in its
// stored form (upper case, not truncated, no trailing dot, no wildcard, not a device name).
std::optional<DosName> ParseHostName(std::string_view host_name);

// FCB-style comparison over all 11 bytes; '?' in the pattern matches any byte.
bool MatchesPattern(const DosName& pattern, const DosName& name);

// The built-in character devices. Their names are reserved in every directory of every drive,
// whatever the extension.
enum class DosDevice : uint8_t {
  kNul,
  kCon,
  kAux,
  kPrn,
  kClock,
  kCom1,
  kCom2,
  kCom3,
  kCom4,
  kLpt1,
  kLpt2,
  kLpt3,
};

std::optional<DosDevice> DeviceNamed(const DosName& name);
std::string_view DeviceName(DosDevice device);

}  // namespace pc
