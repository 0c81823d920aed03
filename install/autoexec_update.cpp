#include "install/autoexec_update.h"

#include <string_view>

#include "install/copy_files.h"
#include "qvcopy/shared/autoexec_names.h"
#include "qvcopy/shared/dialogue_screen.h"
#include "qvcopy/shared/service_erase.h"
#include "services/error_state.h"
#include "services/file_services.h"
#include "services/text_files.h"
#include "ui/dialogue_idioms.h"
#include "ui/keyboard.h"
#include "ui/message_box.h"

namespace install {

namespace {

using qvcopy::kAutoexec;
using qvcopy::kAutoexecBackup;
using qvcopy::kEarlierBackup;
using qvcopy::kNewAutoexec;
constexpr size_t kProposalIndent = 30;
constexpr int kQuestionOffset = 15;

void ShowExplanation(qvcopy::QvCopy& q, const std::array<std::string, 5>& lines) {
  ui::ErrorBeep(q.ui);
  qvcopy::ClearInterior(q);
  qvcopy::WriteLines(q, {
                            {2, "  The Quorvane program files have been successfully installed."},
                            {3, "  In order to provide boot-up protection, an instruction calling"},
                            {4, "  Quorvane (QV) must be placed in your AUTOEXEC.BAT file."},
                            {6, "  This installation program is prepared to make the necessary"},
                            {7, "  changes.  The original file will be saved as AUTOEXEC.QV and"},
                            {8, "  the following instructions will be added to AUTOEXEC.BAT:"},
                        });
  // On drive C the drive line changes nothing at boot-up, so it is not shown; the file gets it.
  const bool on_c = q.target_drive == 'C';
  int offset = on_c ? 10 : 9;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (on_c && i == 1) continue;
    const std::string line = std::string(kProposalIndent, ' ') + lines[i];
    qvcopy::WriteLine(q, offset++, qvcopy::FitToWindow(q, q.text_col, line));
  }
}

void ShowNotUpdated(qvcopy::QvCopy& q) {
  ui::ErrorBeep(q.ui);
  qvcopy::BlankLine(q, kQuestionOffset);
  qvcopy::WriteLines(
      q, {
             {15, "  The AUTOEXEC file was NOT updated.  Although you can run Quorvane"},
             {16, " from the DOS prompt, you will not get the intended boot-up"},
             {17, "  protection until you make the recommended changes to your AUTOEXEC."},
             {19, "  Press any key to continue..."},
         });
  q.ui.last_key = ui::WaitKey(q.ui);
}

// The old file's lines into elements 1 onward of an array with room for n more; false when
// they cannot be read.
bool ReadOldLines(qvcopy::QvCopy& q, services::LineArray& lines, size_t n) {
  const uint16_t count = services::LoadTextFile(q.dos, kAutoexec);
  if (services::DosFailed(q.dos)) return false;
  lines.resize(size_t{count} + n + 1);
  services::TakeLines(q.dos, lines);
  return !services::DosFailed(q.dos);
}

// The old AUTOEXEC.BAT becomes AUTOEXEC.QV. An earlier copy steps aside to AUTOEXEC.$QB until
// the new file is in place, so that a failure on the way gives it back. Each is replaced only
// where a create could replace it: a read-only copy (or AUTOEXEC.BAT) is one the user keeps.
bool KeepOldFile(qvcopy::QvCopy& q, bool& earlier_aside) {
  const bool earlier_copy = services::FileExists(q.dos, kAutoexecBackup) != 0;
  if (services::DosFailed(q.dos)) return false;
  if (!OldFileToReplace(q, std::string(kAutoexec))) return false;
  if (earlier_copy) {
    if (!OldFileToReplace(q, std::string(kAutoexecBackup))) return false;
    services::RenameFile(q.dos, kAutoexecBackup, kEarlierBackup);
    if (services::DosFailed(q.dos)) return false;
    earlier_aside = true;
  }
  services::RenameFile(q.dos, kAutoexec, kAutoexecBackup);
  if (!services::DosFailed(q.dos)) return true;
  if (earlier_aside) services::RenameFile(q.dos, kEarlierBackup, kAutoexecBackup);
  earlier_aside = false;
  return false;
}

// The new file is written whole under a name of its own; only then does the old file become
// the copy and the new one take its name. Every failure leaves AUTOEXEC.BAT as it was.
bool WriteStartUpLines(qvcopy::QvCopy& q, const std::array<std::string, 5>& start_up) {
  const size_t n = start_up.size();
  services::LineArray lines(n + 1);
  const bool exists = services::FileExists(q.dos, kAutoexec) != 0;
  // A drive that cannot be searched says nothing about the file: writing a new one could
  // replace the user's file without a copy.
  if (services::DosFailed(q.dos)) return false;
  // An empty file has no lines to keep, and the line arrays refuse to read one.
  if (exists && services::FoundFileSize(q.dos) != 0 && !ReadOldLines(q, lines, n)) return false;
  for (size_t i = lines.size() - 1 - n; i >= 1; --i) lines[i + n] = std::move(lines[i]);
  for (size_t i = 0; i < n; ++i) lines[i + 1] = start_up[i];

  services::SaveTextFile(q.dos, kNewAutoexec, lines);
  const bool written = !services::DosFailed(q.dos);
  bool earlier_aside = false;
  if (written && (!exists || KeepOldFile(q, earlier_aside))) {
    services::RenameFile(q.dos, kNewAutoexec, kAutoexec);
    if (!services::DosFailed(q.dos)) {
      // One that will not go is erased by the next run's repair.
      if (earlier_aside) qvcopy::EraseWithinServices(q, kEarlierBackup);
      return true;
    }
    if (exists) services::RenameFile(q.dos, kAutoexecBackup, kAutoexec);
    if (earlier_aside && !services::DosFailed(q.dos))
      services::RenameFile(q.dos, kEarlierBackup, kAutoexecBackup);
  }
  qvcopy::EraseWithinServices(q, kNewAutoexec);
  return false;
}

void Update(qvcopy::QvCopy& q, const std::array<std::string, 5>& start_up) {
  qvcopy::BlankLine(q, kQuestionOffset);
  qvcopy::WriteLine(q, kQuestionOffset, "  Updating AUTOEXEC... ");
  if (WriteStartUpLines(q, start_up)) return;
  ui::ErrorReport(q.ui, "Unable to access C:\\AUTOEXEC.BAT",
                  "The AUTOEXEC file will NOT be updated.");
}

}  // namespace

std::array<std::string, 5> StartUpLines(const std::string& target_dir) {
  return {"ECHO OFF", target_dir.substr(0, 2), "CD" + target_dir.substr(2), "QV", "CD\\"};
}

void UpdateAutoexec(qvcopy::QvCopy& q) {
  qvcopy::RepairStoppedAutoexec(q);
  const std::array<std::string, 5> start_up = StartUpLines(q.target_dir);
  ShowExplanation(q, start_up);
  if (ui::QuestionLoop(q.ui, "  Do you want your AUTOEXEC.BAT file updated now? (Y/N) ", 'Y',
                       q.win_top + kQuestionOffset, q.text_col))
    Update(q, start_up);
  else
    ShowNotUpdated(q);
}

}  // namespace install
