#include "qvcopy/shared/autoexec_names.h"

#include "qvcopy/shared/service_erase.h"
#include "services/error_state.h"
#include "services/file_services.h"

namespace qvcopy {

int Presence(QvCopy& q, std::string_view path) {
  const bool there = services::FileExists(q.dos, path) != 0;
  if (services::DosFailed(q.dos)) return 1;
  return there ? -1 : 0;
}

void RepairStoppedAutoexec(QvCopy& q) {
  if (Presence(q, kAutoexec) == 0) {
    for (std::string_view whole : {kNewAutoexec, kReturningBackup}) {
      if (Presence(q, whole) != -1) continue;
      services::RenameFile(q.dos, whole, kAutoexec);
      if (services::DosFailed(q.dos)) return;
      break;
    }
  }
  if (Presence(q, kReturningBackup) == -1) {
    // Beside AUTOEXEC.QV it is the copy of a backup the user keeps: it goes.
    const int backup = Presence(q, kAutoexecBackup);
    if (backup == 0) services::RenameFile(q.dos, kReturningBackup, kAutoexecBackup);
    if (backup == -1) EraseWithinServices(q, kReturningBackup);
    if (services::DosFailed(q.dos)) return;
  }
  if (Presence(q, kEarlierBackup) != -1) return;
  const int backup = Presence(q, kAutoexecBackup);
  if (backup == 0) {
    services::RenameFile(q.dos, kEarlierBackup, kAutoexecBackup);
  } else if (backup == -1) {
    EraseWithinServices(q, kEarlierBackup);
  }
}

}  // namespace qvcopy
