#pragma once

#include <cstdint>
#include <string_view>

#include "qvcopy/shared/qvcopy_state.h"

namespace install {

// The installation dialogue's window and the column of its lines.
inline constexpr int kDialogueTop = 3;
inline constexpr int kDialogueLeft = 4;
inline constexpr int kDialogueBottom = 23;
inline constexpr int kDialogueRight = 75;
inline constexpr int kDialogueTextCol = 5;

inline constexpr std::string_view kDefaultTargetDir = "C:\\QVMAIN";
// Characters a target path may not hold. The right parenthesis is allowed.
inline constexpr std::string_view kBadPathChars = "(/[]|<>+=;,*? \"";
inline constexpr uint32_t kMinDriveSize = 1'048'576;
inline constexpr uint32_t kMinFreeSpace = 362'496;

// Opens the dialogue window with its shadow and shows the warning until Enter. Esc ends QVCOPY.
void ShowWarningScreen(qvcopy::QvCopy& q);

enum class TargetChoice {
  kSettled,  // TargetDir exists (or was created) and OverwriteData is set
  kRestart,  // the dialogue window is closed: the dialogue starts again at the warning screen
};

// The path screen, the checks of the entry and what becomes of the directory: created, taken as
// it is after a question, or holding an earlier installation to update or overwrite.
TargetChoice ChooseTargetDirectory(qvcopy::QvCopy& q);

}  // namespace install
