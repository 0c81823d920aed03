#include "frontend/demo.h"

#include <fstream>
#include <system_error>

#include "world/media.h"

namespace frontend {

namespace {

constexpr std::string_view kAutoexec = "@ECHO OFF\r\nPROMPT $P$G\r\nPATH C:\\;C:\\DOS\r\n";

}  // namespace

std::string SetUpDemo(const std::filesystem::path& dir, bool earlier) {
  std::error_code ec;
  if (!std::filesystem::exists(dir / "media" / "quorvane" / "INSTALL.EXE")) {
    std::string err = world::WriteMedia(dir / "media");
    if (!err.empty()) return err;
  }
  for (const char* d : {"c", "d"}) {
    std::filesystem::create_directories(dir / d, ec);
    if (ec) return "cannot create " + (dir / d).string() + ": " + ec.message();
  }
  auto autoexec = dir / "c" / "AUTOEXEC.BAT";
  if (!std::filesystem::exists(autoexec)) {
    std::ofstream out(autoexec, std::ios::binary);
    out << kAutoexec;
    if (!out) return "cannot write " + autoexec.string();
  }
  if (earlier && !std::filesystem::exists(dir / "c" / "QVMAIN")) {
    std::filesystem::copy(dir / "media" / "earlier", dir / "c" / "QVMAIN",
                          std::filesystem::copy_options::recursive, ec);
    if (ec) return "cannot copy the earlier installation: " + ec.message();
  }
  return {};
}

FolderSnapshot SnapshotFolder(const std::filesystem::path& root) {
  FolderSnapshot snap;
  std::error_code ec;
  for (auto it = std::filesystem::recursive_directory_iterator(root, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    if (!it->is_regular_file(ec) || it->is_symlink(ec)) continue;
    std::string dos = "\\" + std::filesystem::relative(it->path(), root, ec).string();
    for (char& c : dos)
      if (c == '/') c = '\\';
    FileState st;
    st.size_bytes = it->file_size(ec);
    st.mtime_ns = std::chrono::duration_cast<std::chrono::nanoseconds>(
                      it->last_write_time(ec).time_since_epoch())
                      .count();
    snap[dos] = st;
  }
  return snap;
}

std::vector<std::string> DescribeChanges(char drive, const FolderSnapshot& before,
                                         const FolderSnapshot& after) {
  std::vector<std::string> out;
  std::string d = std::string(1, drive) + ":";
  for (const auto& [path, st] : after) {
    auto it = before.find(path);
    if (it == before.end()) {
      out.push_back("added " + d + path + " (" + std::to_string(st.size_bytes) + " bytes)");
    } else if (!(it->second == st)) {
      out.push_back("changed " + d + path + " (" + std::to_string(st.size_bytes) + " bytes)");
    }
  }
  for (const auto& [path, st] : before)
    if (!after.count(path)) out.push_back("removed " + d + path);
  return out;
}

std::vector<std::string> DescribeRun(const std::vector<std::string>& log) {
  std::vector<std::string> out;
  for (const std::string& line : log) {
    if (line.rfind("load ", 0) == 0) {
      out.push_back("started " + line.substr(5));
    } else if (line.rfind("end ", 0) == 0) {
      out.push_back(
          line.substr(4).replace(line.substr(4).find(" code "), 6, " ended with return code "));
    }
  }
  return out;
}

}  // namespace frontend
