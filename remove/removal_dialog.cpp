#include "remove/removal_dialog.h"

#include "remove/autoexec_restore.h"
#include "remove/bootmoat_removal.h"
#include "remove/erase_files.h"
#include "remove/locate_installation.h"

namespace removal {

void RemovalDialog(qvcopy::QvCopy& q) {
  ShowRemovalScreen(q);
  ChooseDrive(q);
  ConfirmDirectory(q);
  EraseWarning(q);
  EraseProductFiles(q);
  RestoreAutoexec(q);
  HandOffToBootmoat(q);
}

}  // namespace removal
