#include "removal/autoexec_restore.h"

#include <string>
#include <string_view>

#include "qvcopy/shared/autoexec_names.h"
#include "qvcopy/shared/dialogue_screen.h"
#include "qvcopy/shared/service_erase.h"
#include "removal/erase_files.h"
#include "removal/removal_journal.h"
#include "services/error_state.h"
#include "services/file_services.h"
#include "services/service_frame.h"
#include "ui/console.h"
#include "ui/console_dos.h"
#include "ui/dialogue_idioms.h"
#include "ui/keyboard.h"
#include "ui/message_box.h"
#include "ui/windomgr.h"

namespace removal {

namespace {

constexpr std::string_view kBatchFile = "C:\\AUTOEXEC.BAT";
constexpr std::string_view kBackupFile = "C:\\AUTOEXEC.QV";
constexpr std::string_view kUnableToAccess = "Unable to access C:\\AUTOEXEC.QV";
constexpr size_t kCopyBufferBytes = 4096;
constexpr int kQuestionOffset = 6;
constexpr int kProgressOffset = 14;

constexpr int kWarnTop = 7;
constexpr int kWarnLeft = 10;
constexpr int kWarnBottom = 18;
constexpr int kWarnRight = 69;
constexpr uint8_t kWarnShadowAttr = 0x08;
constexpr int kWarnTitleRow = 8;
constexpr int kWarnTitleCol = 36;
constexpr int kWarnTextCol = 12;
constexpr int kButtonRow = 17;
constexpr int kButtonCol = 36;
constexpr int kButtonCursorCol = 39;

void ReportNotRestored(qvcopy::QvCopy& q, std::string_view reason) {
  ui::ErrorReport(q.ui, reason, "The AUTOEXEC.BAT file will NOT be updated.");
}

void CopyFrom(qvcopy::QvCopy& q, std::string_view from, std::string_view to) {
  std::string buffer(kCopyBufferBytes, ' ');
  int16_t status = 0;
  services::CopyFile(q.dos, from, to, buffer, status);
}

// A copy of the backup where a rename is refused; false when it failed.
bool CopyBackup(qvcopy::QvCopy& q, std::string_view from) {
  CopyFrom(q, from, kBatchFile);
  return !services::DosFailed(q.dos);
}

// The backup takes AUTOEXEC.BAT's place by renames, which move no data and need no room: it steps
// to C:\AUTOEXEC.$QR, AUTOEXEC.BAT is erased, and it takes that name. A run stopped before the
// last rename leaves the backup under AUTOEXEC.$QR, which the next run's repair puts in place.
// When a rename is refused the backup is copied instead. Only an erased AUTOEXEC.BAT whose
// backup can be neither renamed nor copied is missing afterwards, and the backup then stays.
void RestoreBackup(qvcopy::QvCopy& q) {
  qvcopy::BlankLine(q, kProgressOffset);
  qvcopy::WriteLine(q, kProgressOffset, "  Updating AUTOEXEC... ");
  // The backup is put back whatever its length: the installation makes it by renaming the old
  // file, so an empty one is the true copy of an empty AUTOEXEC.BAT.
  const bool backup = services::FileExists(q.dos, kBackupFile) != 0;
  if (services::DosFailed(q.dos) || !backup) return ReportNotRestored(q, kUnableToAccess);
  const bool present = services::FileExists(q.dos, kBatchFile) != 0;
  if (services::DosFailed(q.dos)) return ReportNotRestored(q, kUnableToAccess);
  // A backup a create could not replace (read-only, hidden, system) is one the user keeps, as
  // the installation takes it: it stays where it is, and a whole copy of it takes AUTOEXEC.BAT's
  // place, as the copy and the refused erase of the written restore leave it.
  const int16_t attributes = services::FileAttributes(q.dos, kBackupFile);
  if (services::DosFailed(q.dos)) return ReportNotRestored(q, kUnableToAccess);
  const bool kept =
      attributes >= 0 && services::CreateRefusal(static_cast<uint16_t>(attributes)) != 0;
  if (kept) {
    CopyFrom(q, kBackupFile, qvcopy::kReturningBackup);
    if (services::DosFailed(q.dos)) {
      qvcopy::EraseWithinServices(q, qvcopy::kReturningBackup);
      return ReportNotRestored(q, kUnableToAccess);
    }
  } else {
    services::RenameFile(q.dos, kBackupFile, qvcopy::kReturningBackup);
  }
  const std::string_view backup_name =
      kept || !services::DosFailed(q.dos) ? qvcopy::kReturningBackup : kBackupFile;
  // The backup as it was: a copy made of a kept one goes, a moved one comes back.
  auto give_back = [&q, kept, backup_name] {
    if (kept) {
      qvcopy::EraseWithinServices(q, backup_name);
    } else if (backup_name != kBackupFile) {
      services::RenameFile(q.dos, backup_name, kBackupFile);
    }
  };
  if (present && qvcopy::EraseWithinServices(q, kBatchFile) != 0) {
    give_back();
    return ReportNotRestored(q, kUnableToAccess);
  }
  // From here a run stopped before the last rename is completed by the next run's repair.
  if (backup_name != kBackupFile) AutoexecSettled(q);
  services::RenameFile(q.dos, backup_name, kBatchFile);
  if (!services::DosFailed(q.dos)) return AutoexecSettled(q);
  if (!CopyBackup(q, backup_name)) {
    give_back();
    AutoexecNotSettled(q);
    return ReportNotRestored(q, kUnableToAccess);
  }
  AutoexecSettled(q);
  qvcopy::EraseWithinServices(q, backup_name);
}

void KeepBatchFile(qvcopy::QvCopy& q) {
  ui::ErrorBeep(q.ui);
  qvcopy::BlankLine(q, kProgressOffset);
  qvcopy::WriteLines(q,
                     {
                         {15, "  Your AUTOEXEC.BAT file may contain instruction(s) that execute"},
                         {16, "  Quorvane (QV).  You should remove these instructions to"},
                         {17, "  complete the removal of Quorvane from your system."},
                         {19, "  Press any key to continue..."},
                     });
  q.ui.last_key = ui::WaitKey(q.ui);
  AutoexecSettled(q);
}

void AskToRestore(qvcopy::QvCopy& q) {
  qvcopy::ClearInterior(q);
  qvcopy::WriteLines(
      q,
      {
          {2, AllFilesErased(q) ? "  The Quorvane program files have been removed from the system."
                                : "  Some of the Quorvane program files could not be removed."},
          {3, "  If you wish, the removal program can restore your AUTOEXEC.BAT from"},
          {4, "  the backup that was made when Quorvane was first installed."},
          {9, "  Note: Answer YES to the prompt to overwrite the AUTOEXEC.BAT file"},
          {10, "  with the instructions in the AUTOEXEC.QV file.  Answer NO to the"},
          {11, "  prompt if the AUTOEXEC.BAT has changed since Quorvane was"},
          {12, "  installed."},
      });
  if (ui::QuestionLoop(q.ui, "  Do you want to replace AUTOEXEC.BAT with AUTOEXEC.QV? (Y/N) ", 'Y',
                       q.win_top + kQuestionOffset, q.text_col)) {
    RestoreBackup(q);
  } else {
    KeepBatchFile(q);
  }
}

void WarnNoBackup(qvcopy::QvCopy& q) {
  ui::PaintShadow(q.ui, kWarnTop, kWarnLeft, kWarnBottom, kWarnRight, kWarnShadowAttr);
  ui::ManageWindow(q.ui, 0, ui::kOpenWindow, kWarnTop, kWarnLeft, kWarnBottom, kWarnRight,
                   ui::kProblemAttr);
  qvcopy::WriteAt(q, kWarnTitleRow, kWarnTitleCol, "WARNING!", ui::kProblemAttr);
  constexpr struct {
    int row;
    std::string_view text;
  } kLines[] = {
      {9, "The removal program cannot update your AUTOEXEC.BAT file"},
      {10, "because the backup file AUTOEXEC.QV was not found."},
      {12, "Your AUTOEXEC.BAT file may contain instructions that"},
      {13, "execute Quorvane (QV).  You should remove these "},
      {14, "instructions to complete the removal of Quorvane"},
      {15, "from your system."},
  };
  for (const auto& line : kLines)
    qvcopy::WriteAt(q, line.row, kWarnTextCol, line.text, ui::kProblemAttr);
  qvcopy::WriteAt(q, kButtonRow, kButtonCol, "<  OK  >", ui::kButtonAttr);
  ui::SetCursor(q.ui, kButtonRow, kButtonCursorCol);

  q.ui.last_key = 0;
  while (q.ui.last_key != ui::kKeyEnter) q.ui.last_key = ui::WaitKey(q.ui);

  ui::ManageWindow(q.ui, 0, ui::kCloseWindow, 0, 0, 0, 0, 0);
  ui::PaintShadow(q.ui, kWarnTop, kWarnLeft, kWarnBottom, kWarnRight, q.ui.colours.text_attr);
  AutoexecSettled(q);
}

}  // namespace

void RestoreAutoexec(qvcopy::QvCopy& q) {
  // A search that fails says nothing about the backup: it is not reported as missing; nor is
  // one that a search says is not there while DOS gives its attributes.
  const bool backup = services::FileFound(q.dos, kBackupFile) == -1;
  if (services::DosFailed(q.dos)) {
    ReportNotRestored(q, kUnableToAccess);
  } else if (backup) {
    AskToRestore(q);
  } else {
    WarnNoBackup(q);
  }
}

}  // namespace removal
