#include "frontend/run_setup.h"

#include <unistd.h>

#include <cstdlib>
#include <string_view>
#include <system_error>

#include "pc/dos_file_calls.h"
#include "pc/drive.h"
#include "pc/host_folder.h"
#include "pc/kernel.h"
#include "pc/machine.h"

namespace frontend {

namespace {

constexpr std::string_view kMediaVariable = "$QVPC_MEDIA";

std::string DriveList(const RunOptions& o) {
  std::string list;
  for (const DriveSpec& d : o.drives) {
    if (!list.empty()) list += ", ";
    list += std::string(1, d.letter) + ": " + (d.type == DriveType::kFloppy ? "floppy" : "hard");
  }
  return list;
}

}  // namespace

std::string CheckMedium(const std::filesystem::path& path) {
  std::error_code ec;
  std::filesystem::file_status status = std::filesystem::status(path, ec);
  if (!std::filesystem::exists(status)) return path.string() + ": no such file or folder";
  pc::DriveTable drives(pc::HostFolders());
  pc::DriveConfig config;
  config.kind = pc::DriveKind::kFloppy;
  config.folder = path;
  std::string error = drives.Configure('A', config);
  if (error.empty()) return error;
  // The drive table names the drive it was asked to set up; here there is none yet.
  constexpr std::string_view kPrefix = "drive A: ";
  if (std::string_view(error).substr(0, kPrefix.size()) == kPrefix) error.erase(0, kPrefix.size());
  if (std::string_view(error).substr(0, 10) == "cannot use") error.erase(0, 11);
  return error;
}

std::filesystem::path OwnMediaFolder() {
  if (const char* set = std::getenv("QVPC_MEDIA"); set != nullptr && *set != '\0') return set;
  std::error_code ec;
  std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return {};
  std::filesystem::path dir = exe.parent_path();
  for (const std::filesystem::path& candidate : {dir / "media", dir.parent_path() / "media",
                                                 dir.parent_path() / "share" / "qvpc" / "media"}) {
    if (std::filesystem::is_directory(candidate / "quorvane", ec)) return candidate;
  }
  return {};
}

std::string PrepareMediaSteps(std::vector<world::ScriptStep>& steps,
                              const std::filesystem::path& script_dir, const RunOptions& o) {
  for (world::ScriptStep& step : steps) {
    if (step.kind != world::ScriptStep::Kind::kInsert &&
        step.kind != world::ScriptStep::Kind::kEject)
      continue;
    const char* directive = step.kind == world::ScriptStep::Kind::kInsert ? "!insert" : "!eject";
    std::string where = "line " + std::to_string(step.line) + ": " + directive + " " +
                        std::string(1, step.drive) + ": ";
    const DriveSpec* drive = nullptr;
    for (const DriveSpec& d : o.drives) {
      if (d.letter == step.drive) drive = &d;
    }
    if (drive == nullptr) {
      return where + "this run has no drive " + std::string(1, step.drive) +
             ": (its drives: " + DriveList(o) + ")";
    }
    if (drive->type != DriveType::kFloppy) {
      return where + std::string(1, step.drive) +
             ": is a hard disk, which keeps its medium (add ,floppy to its --drive to change "
             "disks)";
    }
    if (step.kind == world::ScriptStep::Kind::kEject) continue;
    std::string_view arg = step.arg;
    std::filesystem::path path;
    if (arg == kMediaVariable || arg.substr(0, kMediaVariable.size() + 1) == "$QVPC_MEDIA/") {
      std::filesystem::path media = OwnMediaFolder();
      if (media.empty()) {
        return where +
               "$QVPC_MEDIA: qvpc's media folder is not there (set QVPC_MEDIA to the "
               "folder qvpc mkdist wrote)";
      }
      path = media / std::string(arg.substr(std::min(arg.size(), kMediaVariable.size() + 1)));
    } else {
      path = arg;
      if (path.is_relative()) path = script_dir / path;
    }
    if (std::string error = CheckMedium(path); !error.empty()) return where + error;
    step.arg = path.lexically_normal().string();
  }
  return {};
}

pc::DosFileCalls* SetUpDrives(pc::Machine& machine, const RunOptions& o, std::string& error) {
  pc::DriveTable drives(pc::HostFolders());
  for (const DriveSpec& d : o.drives) {
    pc::DriveConfig c;
    c.kind = d.type == DriveType::kFloppy ? pc::DriveKind::kFloppy : pc::DriveKind::kHard;
    c.folder = d.host_path;
    c.partition = d.partition.value_or(0);
    c.write_protected = d.read_only;
    c.size_bytes = d.size_bytes;
    if (d.bytes_per_sector) c.bytes_per_sector = static_cast<uint32_t>(*d.bytes_per_sector);
    if (d.sectors_per_cluster)
      c.sectors_per_cluster = static_cast<uint32_t>(*d.sectors_per_cluster);
    if (d.root_entries) c.root_entries = static_cast<uint32_t>(*d.root_entries);
    error = drives.Configure(d.letter, c);
    if (!error.empty()) {
      error = "--drive: " + error;
      return nullptr;
    }
  }
  for (const std::string& f : o.faults) {
    error = drives.AddFault(f);
    if (!error.empty()) return nullptr;
  }
  pc::DosFileCalls* fs = pc::DosFileCalls::Install(machine, std::move(drives),
                                                   static_cast<uint8_t>(o.cwd_drive - 'A'));
  if (o.cwd_dir != "\\") {
    std::string dir = std::string(1, o.cwd_drive) + ":" + o.cwd_dir;
    if (!fs->dos().ChangeDirectory(dir).ok()) {
      error = "--cwd " + dir + ": no such directory";
      return nullptr;
    }
  }
  return fs;
}

}  // namespace frontend
