/*
 * Turns path text into a drive plus the names from its root, and such a path back into text.
 * Parsing settles the drive first, then splits the text and folds its parts onto an empty path or
 * a copy of the current directory. The device and length checks come last, on the folded result.
 * After an error the path may be half built, so error has to be read first.
 */
#include "pc/dosfs/dos_path.h"

#include <vector>

#include "pc/dos_error.h"

namespace pc {

std::string CanonicalPath::ToString() const {
  return std::string(1, static_cast<char>('A' + drive)) + ":\\" + DosPathToString(path);
}

PathParse CanonicalisePath(std::string_view text, uint8_t current_drive,
                           const CurrentDirectoryLookup& current_directory) {
  PathParse out;
  if (text.empty()) {
    out.error = dos_error::kFileNotFound;
    return out;
  }
  uint8_t drive = current_drive;
  if (text.size() >= 2 && text[1] == ':') {
    const char letter = text[0];
    if (letter >= 'A' && letter <= 'Z') {
      drive = static_cast<uint8_t>(letter - 'A');
    } else if (letter >= 'a' && letter <= 'z') {
      drive = static_cast<uint8_t>(letter - 'a');
    } else {
      out.error = dos_error::kPathNotFound;
      return out;
    }
    text.remove_prefix(2);
  }
  // Looked up for absolute paths too, since a null result is what reports a missing drive.
  const DosPath* cwd = current_directory(drive);
  if (cwd == nullptr) {
    out.error = dos_error::kPathNotFound;
    return out;
  }

  std::vector<std::string_view> parts;
  const bool absolute = !text.empty() && (text[0] == '\\' || text[0] == '/');
  while (!text.empty()) {
    const size_t end = text.find_first_of("\\/");
    std::string_view part = text.substr(0, end);
    // Dropping empty parts makes "A\\B" equal "A\B", and leaves "DIR" as the last part of "DIR\".
    if (!part.empty()) parts.push_back(part);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }

  CanonicalPath& path = out.path;
  path.drive = drive;
  // With \BAR current, "C:X" gives \BAR\X and "C:" alone gives \BAR.
  if (!absolute) path.path = *cwd;
  for (size_t i = 0; i < parts.size(); ++i) {
    const bool last = i + 1 == parts.size();
    const uint16_t bad = last ? dos_error::kFileNotFound : dos_error::kPathNotFound;
    if (parts[i] == ".") continue;
    if (parts[i] == "..") {
      if (path.path.empty()) {
        out.error = dos_error::kPathNotFound;
        return out;
      }
      path.path.pop_back();
      continue;
    }
    std::optional<DosName> name = ParseDosName(parts[i]);
    if (!name) {
      out.error = bad;
      return out;
    }
    if (name->HasWildcards()) {
      // A later ".." does not rescue a wildcard: "*.*\.." fails here.
      if (!last) {
        out.error = dos_error::kPathNotFound;
        return out;
      }
      path.wildcards = true;
    }
    path.path.push_back(*name);
  }
  // The name the path ends on, after "." and "..", is the one that may be a device's.
  if (!path.path.empty() && !path.wildcards) path.device = DeviceNamed(path.path.back());
  // The 1 counts the NUL, so 127 characters pass and 128 fail.
  if (path.TextLength() + 1 > kMaxCanonicalBytes) {
    out.error = dos_error::kPathNotFound;
    out.path = {};
  }
  return out;
}

}  // namespace pc
