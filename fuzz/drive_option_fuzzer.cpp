// --drive: every value gives a drive or an error naming it, never both; a drive written back in
// the option's syntax parses to the same drive.

#include <cstdint>
#include <string>
#include <vector>

#include "frontend/options.h"
#include "fuzz/fuzz_check.h"

namespace {

frontend::ParseOutcome ParseDrive(const std::string& value) {
  const std::vector<std::string> args = {"--drive", value, "PROGRAM"};
  return frontend::ParseRunOptions(args);
}

std::string DriveText(const frontend::DriveSpec& d) {
  std::string text = std::string(1, d.letter) + ":";
  if (d.host_path.empty()) text += "empty";
  for (char c : d.host_path) text += c == ',' ? std::string(",,") : std::string(1, c);
  text += d.type == frontend::DriveType::kHard ? ",hard" : ",floppy";
  if (d.read_only) text += ",ro";
  if (d.partition) text += ",part=" + std::to_string(*d.partition);
  if (d.size_bytes) text += ",size=" + std::to_string(*d.size_bytes);
  if (d.sectors_per_cluster) text += ",spc=" + std::to_string(*d.sectors_per_cluster);
  if (d.bytes_per_sector) text += ",bps=" + std::to_string(*d.bytes_per_sector);
  if (d.root_entries) text += ",root=" + std::to_string(*d.root_entries);
  return text;
}

bool Same(const frontend::DriveSpec& a, const frontend::DriveSpec& b) {
  return a.letter == b.letter && a.host_path == b.host_path && a.type == b.type &&
         a.read_only == b.read_only && a.image == b.image && a.partition == b.partition &&
         a.size_bytes == b.size_bytes && a.sectors_per_cluster == b.sectors_per_cluster &&
         a.bytes_per_sector == b.bytes_per_sector && a.root_entries == b.root_entries;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string value(reinterpret_cast<const char*>(data), size);
  const frontend::ParseOutcome outcome = ParseDrive(value);
  QV_FUZZ_CHECK(outcome.options.has_value() != !outcome.error.empty());
  if (!outcome.options) return 0;
  QV_FUZZ_CHECK(outcome.options->drives.size() == 1);
  const frontend::DriveSpec& drive = outcome.options->drives.front();
  QV_FUZZ_CHECK(drive.letter >= 'A' && drive.letter <= 'Z');
  QV_FUZZ_CHECK(outcome.options->cwd_drive == drive.letter);

  const frontend::ParseOutcome again = ParseDrive(DriveText(drive));
  QV_FUZZ_CHECK(again.options.has_value());
  QV_FUZZ_CHECK(Same(again.options->drives.front(), drive));
  return 0;
}
