#include "install/settings_update.h"

#include <algorithm>
#include <span>
#include <string>
#include <vector>

#include "convert/data_conversion.h"
#include "convert/settings_file.h"
#include "install/copy_files.h"
#include "qvcopy/shared/dialogue_screen.h"
#include "services/error_state.h"
#include "services/file_services.h"
#include "services/text_files.h"
#include "ui/adapter.h"
#include "ui/console.h"
#include "ui/dialogue_idioms.h"
#include "ui/keyboard.h"
#include "ui/message_box.h"

namespace install {

namespace {

constexpr int kFirstColourAdapter = 3;

void ConvertEarlierDataFiles(qvcopy::QvCopy& q) {
  convert::DirectoryBuffer directory{};
  std::copy_n(q.target_dir.begin(), std::min(q.target_dir.size(), directory.size() - 1),
              directory.begin());
  const convert::ConversionResult result = convert::ConvertDataFiles(q.ctx.machine, directory);
  if (result == convert::kConverted || result == convert::kAlreadyCurrent) {
    EraseSavedCopies(q);
    return;
  }
  ui::SetMessage(
      q.ui, "Error (# " + std::to_string(result) + ") encountered trying to convert data files.",
      "The database may be unusable.  If you are unable to correct this",
      "problem, please contact technical support.");
  ui::ShowProblem(q.ui);
  ui::ExitWithMessage(q.ui, {}, ui::kCancelExitCode);
}

bool AskColourMonitor(qvcopy::QvCopy& q) {
  for (;;) {
    if (ui::MonitorType(q.ui) < kFirstColourAdapter) return false;
    ui::ErrorBeep(q.ui);
    qvcopy::ClearInterior(q);
    q.ui.edit_key = 0;
    std::string answer = "Y";
    ui::AskYesNo(q.ui, answer, "  Is there a color monitor connected to this system (Y/N)? ",
                 q.ui.edit_key, q.ui.colours.text_attr, q.ui.colours.bar_attr, q.win_top + 2,
                 q.text_col);
    if (q.ui.edit_key == ui::kKeyEnter || q.ui.edit_key == 'Y') return true;
    if (q.ui.edit_key == 'N') return false;
  }
}

// After LoadTextFile failed: whether it refused an empty file, rather than a read that stopped
// short. The error number stays as it was.
bool IsEmptyFile(qvcopy::QvCopy& q, const std::string& path) {
  const uint16_t error = services::DosErrorCode(q.dos);
  if (error != services::kInputPastEnd) return false;
  const bool empty = services::FileExists(q.dos, path) != 0 && services::FoundFileSize(q.dos) == 0;
  services::SetDosError(q.dos, error);
  return empty;
}

void AdaptSettingsFile(qvcopy::QvCopy& q) {
  q.colour_monitor = AskColourMonitor(q);
  const std::string path = q.target_dir + "\\QVPROF.";
  // An empty file has no lines to adapt (the line arrays refuse it with "Input past end"): it is
  // left as it is, which is what adapting it gives, and the installation goes on without a word.
  // Settings that cannot be read otherwise would stay the floppy's, not this computer's: the
  // product would run with the wrong directory and password length, so the installation does not
  // go on as if it had succeeded.
  const uint16_t count = services::LoadTextFile(q.dos, path);
  if (services::DosFailed(q.dos)) {
    if (IsEmptyFile(q, path)) return;
    StopAfterFileFailure(q);
  }
  services::LineArray lines(size_t{count} + 1);
  services::TakeLines(q.dos, lines);
  if (services::DosFailed(q.dos)) StopAfterFileFailure(q);

  const std::vector<std::string> adapted = convert::AdaptSettingsLines(
      std::span<const std::string>(lines).subspan(1), q.colour_monitor, q.target_dir);
  std::copy(adapted.begin(), adapted.end(), lines.begin() + 1);
  // The settings are written whole under a name of their own first: a write that fails leaves
  // the disk's settings file as it was, and the installation does not go on as if it had
  // succeeded.
  const std::string partial = q.target_dir + "\\QVPROF.$$T";
  services::SaveTextFile(q.dos, partial, lines);
  PutInPlace(q, partial, path);
}

}  // namespace

void UpdateSettingsOrData(qvcopy::QvCopy& q) {
  if (q.data_restored)
    ConvertEarlierDataFiles(q);
  else
    AdaptSettingsFile(q);
  services::ChangeDirectory(q.dos, q.target_dir);
}

}  // namespace install
