#include "frontend/run_setup.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <string_view>
#include <system_error>

#include "frontend/output_file.h"
#include "pc/dosfs/dos_file_calls.h"
#include "pc/drives/drive.h"
#include "pc/drives/host_folder.h"
#include "pc/kernel/kernel.h"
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

// Why the disk at `path` cannot go into a drive while drive `other` holds the disk at
// `other_path`: the same image or folder (under any name: a hard link, a symbolic link), or a
// folder inside the other's. Empty when it can.
std::string SharedWith(const std::filesystem::path& path, char other,
                       const std::filesystem::path& other_path) {
  std::error_code ec;
  // The other path is named when it is another name.
  const std::string other_named = path.lexically_normal() == other_path.lexically_normal()
                                      ? std::string()
                                      : " (" + other_path.string() + ")";
  if (std::filesystem::equivalent(path, other_path, ec)) {
    return " is the same " +
           std::string(std::filesystem::is_regular_file(path, ec) ? "image" : "folder") +
           " as drive " + std::string(1, other) + ":" + other_named;
  }
  std::filesystem::path a = std::filesystem::weakly_canonical(path, ec);
  std::filesystem::path b = std::filesystem::weakly_canonical(other_path, ec);
  auto [ai, bi] = std::mismatch(a.begin(), a.end(), b.begin(), b.end());
  if (ai == a.end() || bi == b.end())
    return " overlaps drive " + std::string(1, other) + ":" + other_named;
  return {};
}

}  // namespace

std::string CheckMedium(const std::filesystem::path& path) {
  std::error_code ec;
  std::filesystem::file_status status = std::filesystem::status(path, ec);
  if (!std::filesystem::exists(status)) return path.string() + ": no such file or folder";
  pc::DriveTable drives(pc::HostFolders());
  pc::DriveConfig config;
  config.kind = pc::DriveKind::kFloppy;
  config.path = path;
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

std::string PrepareScriptSteps(std::vector<world::ScriptStep>& steps,
                               const std::filesystem::path& script_dir, const RunOptions& o,
                               bool pictures) {
  // The disk in each drive as the script goes along, to find a disk that another drive holds.
  std::map<char, std::filesystem::path> disks;
  for (const DriveSpec& d : o.drives) disks[d.letter] = d.host_path;
  for (world::ScriptStep& step : steps) {
    if (step.kind == world::ScriptStep::Kind::kDump) {
      for (const char* extension : {".screen", ".attrs", ".png"}) {
        if (!pictures && std::string_view(extension) == ".png") continue;
        std::string file = step.arg + extension;
        if (std::string problem = OutputFileProblem(file); !problem.empty())
          return "line " + std::to_string(step.line) + ": !dump " + step.arg + ": " +
                 CannotWrite(file, problem);
      }
      continue;
    }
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
    if (step.kind == world::ScriptStep::Kind::kEject) {
      disks[step.drive].clear();
      continue;
    }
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
    path = path.lexically_normal();
    if (std::string error = CheckMedium(path); !error.empty()) return where + error;
    for (const auto& [letter, disk] : disks) {
      if (letter == step.drive || disk.empty()) continue;
      if (std::string shared = SharedWith(path, letter, disk); !shared.empty())
        return where + path.string() + shared;
    }
    disks[step.drive] = path;
    step.arg = path.string();
  }
  return {};
}

pc::DosFileCalls* SetUpDrives(pc::Machine& machine, const RunOptions& o, std::string& error) {
  pc::DriveTable drives(pc::HostFolders());
  for (const DriveSpec& d : o.drives) {
    // Two names of one disk are told apart from a disk that another program holds.
    for (const DriveSpec& before : o.drives) {
      if (&before == &d) break;
      if (d.host_path.empty() || before.host_path.empty()) continue;
      std::error_code ec;
      if (std::filesystem::equivalent(d.host_path, before.host_path, ec)) {
        error = "--drive: drive " + std::string(1, d.letter) + ": " + d.host_path +
                SharedWith(d.host_path, before.letter, before.host_path);
        return nullptr;
      }
    }
    pc::DriveConfig c;
    c.kind = d.type == DriveType::kFloppy ? pc::DriveKind::kFloppy : pc::DriveKind::kHard;
    c.path = d.host_path;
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
    if (!fs->file_system().ChangeDirectory(dir).ok()) {
      error = "--cwd " + dir + ": no such directory";
      return nullptr;
    }
  }
  return fs;
}

}  // namespace frontend
