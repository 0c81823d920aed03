#include "remove/removal_dialog.h"

#include "ui/dialogue_idioms.h"

namespace removal {

// Placeholder until the removal dialogue is built: QVCOPY ends as if cancelled.
void RemovalDialog(qvcopy::QvCopy& q) {
  ui::CancelExit(q.ui, false);
}

}  // namespace removal
