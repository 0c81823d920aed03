/*
 * Converts text to 11-byte blank-padded names and back, and compares such names with patterns and
 * reserved device names. ParseDosName splits the text at the first dot and has FillPart check and
 * write each half; ParseHostName then rejects whatever would not print back unchanged. Printing
 * and length counting work on the stored bytes alone and rely on each part being filled from the
 * front, with blanks after it.
 */
#include "pc/drives/dos_name.h"

#include <algorithm>

namespace pc {

namespace {

constexpr std::string_view kPunctuationChars = "!#$%&'()-@^_`{}~";

struct DeviceEntry {
  DosDevice device;
  std::string_view name;
};

constexpr DeviceEntry kDevices[] = {
    {DosDevice::kNul, "NUL"},   {DosDevice::kCon, "CON"},      {DosDevice::kAux, "AUX"},
    {DosDevice::kPrn, "PRN"},   {DosDevice::kClock, "CLOCK$"}, {DosDevice::kCom1, "COM1"},
    {DosDevice::kCom2, "COM2"}, {DosDevice::kCom3, "COM3"},    {DosDevice::kCom4, "COM4"},
    {DosDevice::kLpt1, "LPT1"}, {DosDevice::kLpt2, "LPT2"},    {DosDevice::kLpt3, "LPT3"},
};

// Only ASCII letters change; bytes from 80h up keep their value, so E4h is stored as E4h.
uint8_t UpperCase(uint8_t c) {
  return c >= 'a' && c <= 'z' ? static_cast<uint8_t>(c - 32) : c;
}

// Fills one part (name or extension) of an FCB name from its text. False when the text is not
// a valid part.
bool FillPart(std::string_view text, uint8_t* out, size_t width) {
  size_t used = 0;
  bool blank_seen = false;
  for (char ch : text) {
    auto c = static_cast<uint8_t>(ch);
    // What follows a star is not even validated: "A*B" writes 'A', fills seven '?' and returns
    // before reading 'B'.
    if (c == '*') {
      if (blank_seen) return false;
      std::fill(out + used, out + width, static_cast<uint8_t>('?'));
      return true;
    }
    // The blank itself is not written, because the caller has already padded the part; it only
    // turns a later character into an error, so "QV  " passes and "A B" fails.
    if (c == ' ') {
      blank_seen = true;
      continue;
    }
    if (blank_seen) return false;
    if (c != '?' && !IsDosNameChar(c)) return false;
    // Characters past the width are still validated above, then dropped.
    if (used < width) out[used++] = UpperCase(c);
  }
  return true;
}

}  // namespace

std::string DosName::ToString() const {
  std::string out;
  for (size_t i = 0; i < kNameBytes && bytes[i] != ' '; ++i)
    out.push_back(static_cast<char>(bytes[i]));
  if (bytes[kNameBytes] != ' ') {
    out.push_back('.');
    for (size_t i = kNameBytes; i < kBytes && bytes[i] != ' '; ++i) {
      out.push_back(static_cast<char>(bytes[i]));
    }
  }
  return out;
}

bool DosName::HasWildcards() const {
  return std::find(bytes.begin(), bytes.end(), '?') != bytes.end();
}

size_t DosName::TextLength() const {
  size_t n = 0;
  while (n < kNameBytes && bytes[n] != ' ') ++n;
  if (bytes[kNameBytes] == ' ') return n;
  size_t e = kNameBytes;
  while (e < kBytes && bytes[e] != ' ') ++e;
  return n + 1 + (e - kNameBytes);
}

size_t DosPathTextLength(const DosPath& path) {
  // The guard keeps an empty path from wrapping the unsigned size. QVMAIN\SUB.X gives 1 separator
  // + 6 + 5 = 12.
  size_t n = path.empty() ? 0 : path.size() - 1;
  for (const DosName& name : path) n += name.TextLength();
  return n;
}

std::string DosPathToString(const DosPath& path) {
  std::string out;
  for (const DosName& name : path) {
    if (!out.empty()) out.push_back('\\');
    out += name.ToString();
  }
  return out;
}

bool IsDosNameChar(uint8_t c) {
  if (c >= 0x80) return true;
  if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return true;
  return kPunctuationChars.find(static_cast<char>(c)) != std::string_view::npos;
}

std::optional<DosName> ParseDosName(std::string_view text) {
  size_t dot = text.find('.');
  std::string_view name_part = text.substr(0, dot);
  std::string_view ext_part =
      dot == std::string_view::npos ? std::string_view{} : text.substr(dot + 1);
  if (ext_part.find('.') != std::string_view::npos) return std::nullopt;

  DosName name;
  // FillPart writes only the characters it finds, so the padding must be in place first.
  name.bytes.fill(' ');
  if (!FillPart(name_part, name.bytes.data(), DosName::kNameBytes)) return std::nullopt;
  if (!FillPart(ext_part, name.bytes.data() + DosName::kNameBytes, DosName::kExtensionBytes)) {
    return std::nullopt;
  }
  // Refuses "", ".TXT" and ".", which leave the first byte blank; ".." has already failed as a
  // second dot.
  if (name.bytes[0] == ' ') return std::nullopt;
  return name;
}

std::optional<DosName> ParseHostName(std::string_view host_name) {
  std::optional<DosName> name = ParseDosName(host_name);
  if (!name || name->HasWildcards() || DeviceNamed(*name)) return std::nullopt;
  // The round trip exposes every change parsing made: "readme.txt" comes back upper case, "A.HTML"
  // as "A.HTM" and "QVPASS." without its dot.
  if (name->ToString() != host_name) return std::nullopt;
  return name;
}

bool MatchesPattern(const DosName& pattern, const DosName& name) {
  for (size_t i = 0; i < DosName::kBytes; ++i) {
    if (pattern.bytes[i] != '?' && pattern.bytes[i] != name.bytes[i]) return false;
  }
  return true;
}

std::optional<DosDevice> DeviceNamed(const DosName& name) {
  for (const DeviceEntry& entry : kDevices) {
    bool same = true;
    for (size_t i = 0; i < DosName::kNameBytes; ++i) {
      // Padding the table name with blanks forces a full match: "CONX" fails at index 3, where a
      // blank is wanted.
      uint8_t want = i < entry.name.size() ? static_cast<uint8_t>(entry.name[i]) : ' ';
      if (name.bytes[i] != want) {
        same = false;
        break;
      }
    }
    if (same) return entry.device;
  }
  return std::nullopt;
}

std::string_view DeviceName(DosDevice device) {
  for (const DeviceEntry& entry : kDevices) {
    if (entry.device == device) return entry.name;
  }
  return "NUL";
}

}  // namespace pc
