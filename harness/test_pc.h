#pragma once

// Test support: builds a PC on temporary host folders. Header-only, for test binaries.

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <map>
#include <memory>
#include <span>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "pc/dos_call.h"
#include "pc/dosfs/dos_file_calls.h"
#include "pc/drives/drive.h"
#include "pc/drives/host_folder.h"
#include "pc/kernel/kernel.h"
#include "pc/machine.h"
#include "pc/programs.h"

namespace harness {

class TempDir {
 public:
  TempDir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "qvpc-test-XXXXXX").string();
    path_ = mkdtemp(tmpl.data());
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// Host files of a test's folders, written and read whole.
inline void WriteHostFile(const std::filesystem::path& path, std::string_view bytes) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary);
  out << bytes;
}

inline std::string ReadHostFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return std::move(bytes).str();
}

// The names in a host folder, sorted.
inline std::vector<std::string> HostNames(const std::filesystem::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir))
    names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// A DOS path from its 8.3 names, for tests of the media: MediumPath({"QVMAIN", "QVLOG"}).
inline pc::DosPath MediumPath(std::initializer_list<std::string_view> names) {
  pc::DosPath path;
  for (std::string_view name : names) path.push_back(*pc::ParseDosName(name));
  return path;
}

// The bytes of a text, as the media take them.
inline std::span<const uint8_t> Bytes(std::string_view text) {
  return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

// A drive of the given kind on a folder; no folder makes an empty floppy drive.
inline pc::DriveConfig Config(pc::DriveKind kind, std::filesystem::path folder = {}) {
  pc::DriveConfig c;
  c.kind = kind;
  c.path = std::move(folder);
  return c;
}

// Collects the programs and drive folders of a test PC, then builds it.
class PcBuilder {
 public:
  pc::MachineConfig config;
  pc::ProgramRegistry programs;

  // A drive on a fresh host folder: a floppy for A: and B:, a hard disk for the others.
  std::filesystem::path Drive(char letter) {
    auto p = root_.path() / std::string(1, letter);
    std::filesystem::create_directories(p);
    pc::DriveConfig c;
    c.kind = letter <= 'B' ? pc::DriveKind::kFloppy : pc::DriveKind::kHard;
    c.path = p;
    configs_[letter] = c;
    return p;
  }
  // A drive set up in full; an empty folder makes an empty floppy drive.
  void Configure(char letter, pc::DriveConfig config) { configs_[letter] = std::move(config); }
  pc::DriveConfig& ConfigOf(char letter) {
    if (!configs_.count(letter)) Drive(letter);
    return configs_[letter];
  }
  // A folder for a medium to insert later.
  std::filesystem::path Folder(const std::string& name) {
    auto p = root_.path() / name;
    std::filesystem::create_directories(p);
    return p;
  }

  // Registers a program and writes its program file onto a drive.
  void AddProgram(char drive, const std::string& file, const std::string& tag,
                  pc::ProgramEntry entry, pc::ProgramLayout layout = {}) {
    pc::ProgramInfo info{tag, std::move(entry), layout};
    WriteFile(drive, file, pc::BuildProgramFile(info));
    programs.Add(std::move(info));
  }

  void WriteFile(char drive, const std::string& file, const std::vector<uint8_t>& bytes) {
    auto dir = configs_.count(drive) ? configs_[drive].path : Drive(drive);
    std::ofstream out(dir / file, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
  }

  // The drive layer of the last Build().
  pc::DosFileCalls* files = nullptr;

  std::unique_ptr<pc::Machine> Build(char current = 'A') {
    auto m = std::make_unique<pc::Machine>(config, programs);
    pc::BootDos(*m);
    pc::DriveTable drives(pc::HostFolders());
    for (auto& [letter, c] : configs_) {
      std::string err = drives.Configure(letter, c);
      if (!err.empty()) throw std::runtime_error("drive " + std::string(1, letter) + ": " + err);
    }
    files = pc::DosFileCalls::Install(*m, std::move(drives), static_cast<uint8_t>(current - 'A'));
    return m;
  }

 private:
  TempDir root_;
  std::map<char, pc::DriveConfig> configs_;
};

// INT 21h with these registers, for short test programs.
inline pc::Regs Dos(pc::Machine& m, pc::Regs r) {
  return pc::DosCall(m, r);
}

// The characters of one screen row (1-based) of the active page.
inline std::string ScreenRow(pc::Machine& m, int row) {
  std::string s;
  uint32_t base = m.video().PageBase(m.video().active_page());
  for (int c = 0; c < 80; ++c)
    s.push_back(
        static_cast<char>(m.memory().Peek(base + static_cast<uint32_t>(((row - 1) * 80 + c) * 2))));
  return s;
}

inline uint8_t CellAttr(pc::Machine& m, int row, int col) {
  uint32_t base = m.video().PageBase(m.video().active_page());
  return m.memory().Peek(base + static_cast<uint32_t>(((row - 1) * 80 + (col - 1)) * 2 + 1));
}

}  // namespace harness
