#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "qvcopy/shared/qvcopy_state.h"

namespace qvcopy {

// Splits a command tail (already without leading blanks and upper-cased) into words at runs of
// blanks and tabs, appending them to words. Splitting stops when a new word would start while
// max_words words have been found. Returns the number of words found.
int SplitCommandTail(std::string_view tail, std::vector<std::string>& words, int max_words);

// The main screen: the shade fill, the title and help rows, and the menu window with its
// shadow, open. Chooses the colour set.
void DrawMainScreen(QvCopy& q);

// Start-up of QVCOPY: the dialogue data, the LauncherSwitch check, the main screen and the main
// menu, which leads to the installation or the removal dialogue. It never returns.
void StartUp(QvCopy& q);

}  // namespace qvcopy
