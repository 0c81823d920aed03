#include "removal/removal_dialog.h"

#include "removal/autoexec_restore.h"
#include "removal/bootmoat_removal.h"
#include "removal/erase_files.h"
#include "removal/locate_installation.h"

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
