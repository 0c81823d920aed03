#include "pc/program_folder_fs.h"

#include <fstream>
#include <iterator>

namespace pc {

bool ProgramFolderFs::Dispatch(Regs& r) {
  switch (r.ah()) {
    case 0x0E: {
      char d = static_cast<char>('A' + r.dl());
      if (drives_.count(d)) current_ = d;
      r.set_al(static_cast<uint8_t>(
          std::max(5, drives_.empty() ? 0 : drives_.rbegin()->first - 'A' + 1)));
      return true;
    }
    case 0x19:
      r.set_al(static_cast<uint8_t>(current_ - 'A'));
      return true;
    default:
      return false;
  }
}

uint16_t ProgramFolderFs::ReadProgramFile(std::string_view name, std::vector<uint8_t>& bytes) {
  char drive = current_;
  if (name.size() >= 2 && name[1] == ':') {
    drive = static_cast<char>(name[0] >= 'a' ? name[0] - 32 : name[0]);
    name.remove_prefix(2);
  }
  auto it = drives_.find(drive);
  if (it == drives_.end()) return 3;
  if (name.find_first_of("\\/") != std::string_view::npos) return 3;
  std::string file;
  for (char c : name) file.push_back(static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c));
  if (file.empty() || file.find("..") != std::string::npos) return 2;
  std::ifstream in(it->second + "/" + file, std::ios::binary);
  if (!in) return 2;
  bytes.assign(std::istreambuf_iterator<char>(in), {});
  return 0;
}

}  // namespace pc
