#include "sweep/invariants.h"

#include <algorithm>
#include <optional>

namespace sweep {

namespace {

using File = std::optional<std::string>;

File In(const Tree& tree, const std::string& path) {
  auto it = tree.find(path);
  if (it == tree.end()) return std::nullopt;
  return it->second;
}

std::string Product(std::string_view name) {
  return std::string(kProductDir) + "\\" + std::string(name);
}

bool InProductDir(const std::string& path) {
  return path == kProductDir || path.starts_with(Product(""));
}

// The names the installation and the removal make or erase in the product's directory.
bool ProductFile(const std::string& path) {
  constexpr std::string_view kNamed[] = {"QV.EXE",      "QVMAIN.EXE", "QVDIM.COM",   "QVSAVE.SCR",
                                         "QVNOTES.EXE", "QVPASS",     "QVNOTES.COM", "QVNOTES.DOC"};
  for (std::string_view name : kNamed)
    if (path == Product(name)) return true;
  for (const DataFile& d : kDataFiles)
    if (path == Product(d.name) || path == Product(d.saved)) return true;
  return false;
}

bool Shown(const ReplayResult& run, std::string_view text) {
  return run.shown.find(text) != std::string::npos;
}

bool ProtocolCode(int code) {
  return code == 2 || (code >= 129 && code <= 154) || (code >= 193 && code <= 218);
}

std::string Ended(const Baseline&, const ReplayResult& run) {
  // qvpc's documented ends with 255: the script ran out, or the command's own file could not
  // be read (the medium went before INSTALL was loaded).
  if (run.ended == "keys-ran-out" || run.ended == "cannot-load") return {};
  if (run.ended != "exit") return run.ended + (run.error.empty() ? "" : ": " + run.error);
  if (run.install_code != 0) return "INSTALL ended " + std::to_string(run.install_code);
  if (!run.qvcopy_loaded) return {};  // INSTALL said why it could not start QVCOPY
  if (run.qvcopy_code == 0 && run.qvcopy_aborted) return {};  // Abort at DOS's prompt
  if (!ProtocolCode(run.qvcopy_code)) return "QVCOPY ended " + std::to_string(run.qvcopy_code);
  return {};
}

std::string Autoexec(const Baseline& b, const ReplayResult& run) {
  const File bat = In(run.c, "AUTOEXEC.BAT"), old_bat = In(b.scenario.before, "AUTOEXEC.BAT");
  const File new_bat = In(b.clean.c, "AUTOEXEC.BAT");
  if (bat != old_bat && bat != new_bat) return bat ? "AUTOEXEC.BAT damaged" : "AUTOEXEC.BAT gone";
  const File qv = In(run.c, "AUTOEXEC.QV"), old_qv = In(b.scenario.before, "AUTOEXEC.QV");
  const File new_qv = In(b.clean.c, "AUTOEXEC.QV");
  if (qv != old_qv && qv != new_qv) return qv ? "AUTOEXEC.QV damaged" : "AUTOEXEC.QV gone";
  // A changed AUTOEXEC.BAT has the backup its clean run made.
  if (bat != old_bat && new_qv && qv != new_qv) return "AUTOEXEC.BAT changed without its backup";
  return {};
}

std::string Data(const Baseline& b, const ReplayResult& run) {
  for (const DataFile& d : kDataFiles) {
    const std::string path = Product(d.name);
    const File now = In(run.c, path), old = In(b.scenario.before, path);
    const File done = In(b.clean.c, path), disk = In(b.disk, std::string(d.name));
    const File saved = In(run.c, Product(d.saved));
    const std::string name(d.name);
    if (saved && saved != old) return name + "'s saved copy is not the user's file";
    if (now && now != old && now != done && now != disk) return name + " half-written";
    if (old && now != old && now != done && saved != old) return name + " lost";
  }
  return {};
}

// The files of the product's list, as the host folder names them.
constexpr std::string_view kListFiles[] = {"QV.EXE",     "QVMAIN.EXE", "QVDIM.COM",
                                           "QVSAVE.SCR", "QVKEYS.DBF", "QVUSERS.DBF",
                                           "QVPROF",     "QVLOG",      "QVNOTES.EXE"};

std::string Files(const Baseline& b, const ReplayResult& run) {
  for (std::string_view name : kListFiles) {
    const std::string path = Product(name);
    const File now = In(run.c, path), old = In(b.scenario.before, path);
    const File done = In(b.clean.c, path), disk = In(b.disk, std::string(name));
    // Missing is what a whole run leaves only where it removes the file (the removal).
    if (!now && old && done) return std::string(name) + " missing";
    if (now && now != old && now != done && now != disk) return std::string(name) + " not whole";
  }
  return {};
}

std::string Success(const Baseline& b, const ReplayResult& run) {
  if (run.qvcopy_code != b.scenario.success_code) return {};
  const Tree& done = b.clean.c;
  const bool said_files = Shown(run, "could not be removed");
  for (const Tree* tree : {&done, &run.c}) {
    if (said_files) break;
    for (const auto& [path, bytes] : *tree) {
      if (InProductDir(path) && ProductFile(path) && In(run.c, path) != In(done, path)) {
        return path + " is not what a whole run leaves";
      }
    }
  }
  const bool said_autoexec =
      Shown(run, "will NOT be updated") || Shown(run, "cannot update your AUTOEXEC.BAT");
  if (In(run.c, "AUTOEXEC.BAT") != In(done, "AUTOEXEC.BAT") && !said_autoexec)
    return "AUTOEXEC.BAT left as it was without a word";
  return {};
}

std::string Leftovers(const Baseline& b, const ReplayResult& run) {
  const bool success = run.qvcopy_code == b.scenario.success_code;
  for (const auto& [path, bytes] : run.c) {
    if (b.scenario.before.count(path) || b.clean.c.count(path)) continue;
    const bool saved_copy =
        std::any_of(std::begin(kDataFiles), std::end(kDataFiles),
                    [&](const DataFile& d) { return path == Product(d.saved); });
    if (saved_copy && !success) continue;  // the user's data, for the next run to put back
    // Once the medium has gone nothing can be tidied up; these scratch files are made anew, and
    // renamed away, by every later run.
    const bool scratch = path == "AUTOEXEC.$QV" || (InProductDir(path) && path.ends_with(".$$T"));
    if (scratch && run.c_medium_gone) continue;
    // The writability probe's scratch file on a drive that would not delete it (or lost its
    // medium before it could): the removal refused the drive for that, and said so.
    const bool probe = path.starts_with("LIKE-WOW.") && path.find('\\') == std::string::npos;
    if (probe && Shown(run, "is a READ-ONLY drive or is")) continue;
    return path + " left behind";
  }
  return {};
}

std::string Outside(const Baseline& b, const ReplayResult& run) {
  if (run.media_changed) return "a file of the program or Bootmoat disk changed";
  // New files are leftovers; here the ones that were there.
  for (const auto& [path, bytes] : b.scenario.before) {
    const bool allowed = path.starts_with("AUTOEXEC.") || path == "BMDRVR.SYS" ||
                         path == kProductDir || ProductFile(path);
    if (!allowed && In(run.c, path) != bytes) return path + " changed";
  }
  return {};
}

std::string Fsck(const Baseline&, const ReplayResult& run) {
  return run.fsck;
}

constexpr Invariant kInvariants[] = {
    {"ended", Ended},     {"autoexec", Autoexec},   {"data", Data},       {"files", Files},
    {"success", Success}, {"leftovers", Leftovers}, {"outside", Outside}, {"fsck", Fsck},
};

}  // namespace

std::span<const Invariant> Invariants() {
  return kInvariants;
}

}  // namespace sweep
