#pragma once

#include "qvcopy/shared/qvcopy_state.h"

namespace qvcopy {

// The menu window and the column of its items.
inline constexpr int kMenuTop = 7;
inline constexpr int kMenuLeft = 23;
inline constexpr int kMenuBottom = 15;
inline constexpr int kMenuRight = 58;
inline constexpr int kMenuTextCol = 24;

enum class MenuChoice { kInstall, kRemove, kQuit };

// The Install / Remove / Quit menu in its open window, the bar at MenuRow. Returns once the user
// has chosen; the window is still open.
MenuChoice MainMenu(QvCopy& q);

// Closes the menu window and paints its shadow back to the bare background's attribute.
void LeaveMenu(QvCopy& q);

}  // namespace qvcopy
