#pragma once

#include <map>
#include <string>

#include "pc/file_system.h"

namespace pc {

// A minimal read-only file system: each drive is a host folder whose top-level files DOS can
// load as programs. It knows the current drive (0Eh, 19h) and nothing else; the full drive and
// file layer replaces it.
class ProgramFolderFs : public FileSystem {
 public:
  void AddDrive(char letter, std::string host_dir) { drives_[letter] = std::move(host_dir); }
  void SetCurrentDrive(char letter) { current_ = letter; }

  bool Dispatch(Regs& r) override;
  uint16_t ReadProgramFile(std::string_view name, std::vector<uint8_t>& bytes) override;
  char CurrentDrive() const override { return current_; }
  std::string CurrentDirectory(char) const override { return "\\"; }

 private:
  std::map<char, std::string> drives_;
  char current_ = 'A';
};

}  // namespace pc
