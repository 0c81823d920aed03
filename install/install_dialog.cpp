#include "install/install_dialog.h"

#include "install/autoexec_update.h"
#include "install/bootmoat_handoff.h"
#include "install/copy_files.h"
#include "install/settings_update.h"
#include "install/target_directory.h"

namespace install {

void InstallDialog(qvcopy::QvCopy& q) {
  // Each pass opens the dialogue window on the warning screen; a pass that does not settle a
  // target directory has closed it again.
  for (;;) {
    ShowWarningScreen(q);
    if (ChooseTargetDirectory(q) == TargetChoice::kSettled) break;
  }
  CopyProgramFiles(q);
  UpdateSettingsOrData(q);
  UpdateAutoexec(q);
  HandOffToBootmoat(q);
}

}  // namespace install
