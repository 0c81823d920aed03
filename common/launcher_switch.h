#pragma once

#include <string_view>

namespace common {

// The command tail with which INSTALL starts QVCOPY.EXE, and the only tail QVCOPY accepts. Both
// programs include this one definition, so they cannot drift apart. The launcher passes it with
// no leading blank: the child's PSP:80h holds 03h, these three characters and a CR.
inline constexpr std::string_view LauncherSwitch = "/QV";

static_assert(LauncherSwitch.size() == 3 && LauncherSwitch[0] == '/', "a slash and two letters");
static_assert(LauncherSwitch[1] >= 'A' && LauncherSwitch[1] <= 'Z' && LauncherSwitch[2] >= 'A' &&
                  LauncherSwitch[2] <= 'Z',
              "a slash and two letters");

}  // namespace common
