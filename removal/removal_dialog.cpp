#include "removal/removal_dialog.h"

#include "qvcopy/shared/autoexec_names.h"
#include "removal/autoexec_restore.h"
#include "removal/bootmoat_removal.h"
#include "removal/erase_files.h"
#include "removal/locate_installation.h"

namespace removal {

void RemovalDialog(qvcopy::QvCopy& q) {
  // A removal stopped while it put AUTOEXEC.BAT back has already erased the product's files, so
  // the repair cannot wait for the AUTOEXEC step.
  qvcopy::RepairStoppedAutoexec(q);
  ShowRemovalScreen(q);
  ChooseDrive(q);
  ConfirmDirectory(q);
  EraseWarning(q);
  EraseProductFiles(q);
  RestoreAutoexec(q);
  HandOffToBootmoat(q);
}

}  // namespace removal
