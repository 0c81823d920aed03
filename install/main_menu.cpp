#include "install/main_menu.h"

#include "ui/dialogue_idioms.h"

namespace install {

// Placeholder until the main menu is built: QVCOPY ends as if quit from its menu.
void StartUp(qvcopy::QvCopy& q) {
  ui::ExitWithMessage(q.ui, {}, 2);
}

}  // namespace install
