#pragma once

// Test support: builds a PC on temporary host folders. Header-only, for test binaries.

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>

#include "pc/kernel.h"
#include "pc/machine.h"
#include "pc/program_folder_fs.h"
#include "pc/programs.h"

namespace pc::testing {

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

// Collects the programs and drive folders of a test PC, then builds it.
class PcBuilder {
 public:
  MachineConfig config;
  ProgramRegistry programs;

  std::filesystem::path Drive(char letter) {
    auto p = root_.path() / std::string(1, letter);
    std::filesystem::create_directories(p);
    drives_[letter] = p;
    return p;
  }

  // Registers a program and writes its program file onto a drive.
  void AddProgram(char drive, const std::string& file, const std::string& tag, ProgramEntry entry,
                  ProgramLayout layout = {}) {
    ProgramInfo info{tag, std::move(entry), layout};
    WriteFile(drive, file, BuildProgramFile(info));
    programs.Add(std::move(info));
  }

  void WriteFile(char drive, const std::string& file, const std::vector<uint8_t>& bytes) {
    auto dir = drives_.count(drive) ? drives_[drive] : Drive(drive);
    std::ofstream out(dir / file, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
  }

  std::unique_ptr<Machine> Build(char current = 'A') {
    auto m = std::make_unique<Machine>(config, programs);
    auto fs = std::make_unique<ProgramFolderFs>();
    for (auto& [letter, dir] : drives_) fs->AddDrive(letter, dir.string());
    fs->SetCurrentDrive(current);
    m->kernel().SetFileSystem(std::move(fs));
    return m;
  }

 private:
  TempDir root_;
  std::map<char, std::filesystem::path> drives_;
};

// INT 21h with the given AX, for short test programs.
inline Regs Dos(Machine& m, Regs r) {
  m.Int(0x21, r);
  return r;
}

// The characters of one screen row (1-based) of the active page.
inline std::string ScreenRow(Machine& m, int row) {
  std::string s;
  uint32_t base = m.video().PageBase(m.video().active_page());
  for (int c = 0; c < 80; ++c)
    s.push_back(
        static_cast<char>(m.memory().Peek(base + static_cast<uint32_t>(((row - 1) * 80 + c) * 2))));
  return s;
}

inline uint8_t CellAttr(Machine& m, int row, int col) {
  uint32_t base = m.video().PageBase(m.video().active_page());
  return m.memory().Peek(base + static_cast<uint32_t>(((row - 1) * 80 + (col - 1)) * 2 + 1));
}

}  // namespace pc::testing
