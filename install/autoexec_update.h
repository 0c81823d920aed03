#pragma once

#include <array>
#include <string>

#include "qvcopy/shared/qvcopy_state.h"

namespace install {

// The five lines that start the product at boot-up, for a target directory.
std::array<std::string, 5> StartUpLines(const std::string& target_dir);

// Explains the start-up lines and, on consent, puts them at the top of C:\AUTOEXEC.BAT after
// keeping the old file as C:\AUTOEXEC.QV. Refusing and failing both go on.
void UpdateAutoexec(qvcopy::QvCopy& q);

}  // namespace install
