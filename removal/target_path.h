#pragma once

#include <string>
#include <string_view>

namespace removal {

// A directory as the removal names it: without trailing backslashes, except the one of a root
// such as C:\, which stays.
std::string WithoutTrailingBackslash(std::string_view dir);

// A file in dir with exactly one backslash between them, also when dir is a root or ends in a
// backslash: C:\QV and QV.EXE give C:\QV\QV.EXE, C:\ gives C:\QV.EXE.
std::string PathInDir(std::string_view dir, std::string_view name);

}  // namespace removal
