#include "removal/removal_dialog.h"

#include "removal/autoexec_restore.h"
#include "removal/bootmoat_removal.h"
#include "removal/erase_files.h"
#include "removal/locate_installation.h"
#include "removal/removal_journal.h"

namespace removal {

void RemovalDialog(qvcopy::QvCopy& q) {
  // A removal stopped while it put AUTOEXEC.BAT back has already erased the product's files, so
  // the repair cannot wait for the AUTOEXEC step.
  TakeUpStoppedRemoval(q);
  ShowRemovalScreen(q);
  ChooseDrive(q);
  ConfirmDirectory(q);
  EraseWarning(q);
  BeginJournal(q);
  EraseProductFiles(q);
  if (!AutoexecSettledBefore(q)) RestoreAutoexec(q);
  HandOffToBootmoat(q);  // ends the journal as the removal ends
}

}  // namespace removal
