#include "removal/target_path.h"

namespace removal {

namespace {
constexpr size_t kRootLength = 3;  // drive letter, colon, backslash
}

std::string WithoutTrailingBackslash(std::string_view dir) {
  std::string d(dir);
  while (d.size() > kRootLength && d.back() == '\\') d.pop_back();
  return d;
}

std::string PathInDir(std::string_view dir, std::string_view name) {
  std::string path(dir);
  if (path.empty() || path.back() != '\\') path.push_back('\\');
  return path + std::string(name);
}

}  // namespace removal
