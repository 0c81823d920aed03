// DOS path canonicalisation: a canonical path stays in its drive, the drive named or the current
// one; it is made of 8.3 names only, so no part of it can lead anywhere on the host ('.', '..',
// a slash or a NUL); it fits the kernel's buffer; and canonicalising its text again gives it
// back unchanged.
//
// The input: its first byte picks the current drive, the bytes up to the first NUL are that
// drive's current directory, the rest is the path.

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "fuzz/fuzz_check.h"
#include "pc/dosfs/dos_path.h"
#include "pc/drives/dos_name.h"

namespace {

bool SameCanonical(const pc::CanonicalPath& a, const pc::CanonicalPath& b) {
  return a.drive == b.drive && a.path == b.path && a.wildcards == b.wildcards &&
         a.device == b.device;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const uint8_t current = data[0] % 26;
  std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
  const size_t nul = rest.find('\0');
  const std::string_view cwd_text = nul == std::string_view::npos ? "" : rest.substr(0, nul);
  const std::string_view text = nul == std::string_view::npos ? rest : rest.substr(nul + 1);

  // Drives A:, C: and the current one are there, at their roots to begin with. A current
  // directory is a directory: never a device, never a pattern.
  const pc::DosPath root;
  pc::DosPath cwd;
  const auto lookup_in = [&](const pc::DosPath& current_dir) {
    return [&, current_dir_ptr = &current_dir](uint8_t drive) -> const pc::DosPath* {
      if (drive == current) return current_dir_ptr;
      return drive == 0 || drive == 2 ? &root : nullptr;
    };
  };
  const pc::PathParse dir = pc::CanonicalisePath(cwd_text, current, lookup_in(root));
  if (dir.error == 0 && dir.path.drive == current && !dir.path.wildcards && !dir.path.device &&
      dir.path.ToString().size() + 1 <= pc::kMaxCurrentDirectoryBytes) {
    cwd = dir.path.path;
  }
  const pc::CurrentDirectoryLookup lookup = lookup_in(cwd);

  const pc::PathParse parse = pc::CanonicalisePath(text, current, lookup);
  if (parse.error != 0) {
    QV_FUZZ_CHECK(parse.error == 2 || parse.error == 3);
    return 0;
  }
  const pc::CanonicalPath& path = parse.path;
  const bool named = text.size() >= 2 && text[1] == ':';
  QV_FUZZ_CHECK(path.drive == (named ? (text[0] & 0x1F) - 1 : current));
  QV_FUZZ_CHECK(lookup(path.drive) != nullptr);
  QV_FUZZ_CHECK(path.ToString().size() + 1 <= pc::kMaxCanonicalBytes);
  for (size_t i = 0; i < path.path.size(); ++i) {
    const pc::DosName& name = path.path[i];
    const std::string shown = name.ToString();
    QV_FUZZ_CHECK(!shown.empty() && shown != "." && shown != "..");
    QV_FUZZ_CHECK(shown.find_first_of(std::string_view("/\\:\0", 4)) == std::string::npos);
    QV_FUZZ_CHECK(pc::ParseDosName(shown) == name);
    const bool last = i + 1 == path.path.size();
    QV_FUZZ_CHECK(name.HasWildcards() == (last && path.wildcards));
  }
  if (path.device) QV_FUZZ_CHECK(pc::DeviceNamed(path.name()) == path.device);

  const pc::PathParse again = pc::CanonicalisePath(path.ToString(), current, lookup);
  QV_FUZZ_CHECK(again.error == 0);
  QV_FUZZ_CHECK(SameCanonical(again.path, path));
  return 0;
}
