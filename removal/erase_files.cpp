#include "removal/erase_files.h"

#include <string>
#include <string_view>

#include "qvcopy/shared/dialogue_screen.h"
#include "qvcopy/shared/service_erase.h"
#include "removal/target_path.h"
#include "services/error_state.h"
#include "services/file_services.h"
#include "services/service_frame.h"
#include "ui/console_dos.h"
#include "ui/dialogue_idioms.h"
#include "ui/keyboard.h"
#include "ui/message_box.h"
#include "ui/windomgr.h"

namespace removal {

namespace {

constexpr int kEraseTop = 10;
constexpr int kEraseLeft = 24;
constexpr int kEraseBottom = 14;
constexpr int kEraseRight = 56;
constexpr uint8_t kEraseShadowAttr = 0x08;
constexpr int kNameRow = 12;
constexpr int kNameCol = 30;
constexpr size_t kNameCells = 22;
constexpr std::string_view kPassFile = "QVPASS.";

// The console's erase under the services' critical-error handler, so that a write-protected
// or failing disk answers with an error instead of DOS's Abort, Retry, Fail? prompt over the
// dialogue. Returns 0 or the services' error number.
uint16_t Erase(qvcopy::QvCopy& q, const std::string& path) {
  return qvcopy::EraseWithinServices(q, path);
}

// INT 21h 4301h with no attribute bits: a read-only, hidden or system product file becomes a
// normal file that the console's erase takes. Returns 0 or the services' error number.
uint16_t ClearAttributes(qvcopy::QvCopy& q, const std::string& path) {
  services::RunService(q.dos, [&] {
    if (uint16_t code = services::ToAsciiz(q.dos, path))
      return services::SetErrorFromDos(q.dos, code);
    pc::Regs r{.ax = 0x4301, .cx = 0, .dx = 0, .ds_host = q.dos.work_buffer.data()};
    services::CallDos(q.dos, r);
    if (r.carry()) services::SetErrorFromDos(q.dos, r.ax);
  });
  return q.dos.service_error;
}

bool StillThere(qvcopy::QvCopy& q, const std::string& path) {
  return services::FileFound(q.dos, path) != 0;
}

// The user has agreed to the erasing of every product file; one that the console's erase leaves
// (read-only, hidden or system) loses its attributes and is erased again. One that stays even
// so is reported, so that the removal does not pass it over in silence.
void EraseOne(qvcopy::QvCopy& q, std::string_view name) {
  const std::string path = PathInDir(q.target_dir, name);
  // A search that answers "no such file" for a file that is there would let the removal say the
  // file went; the name's attributes tell.
  const bool there = services::FileFound(q.dos, path) != 0;
  if (services::DosFailed(q.dos)) {
    // A search the drive refuses says nothing about the file: it may well still be there, so
    // it is reported with the files that could not be removed, not passed over as missing.
    const uint16_t error = services::DosErrorCode(q.dos);
    q.files_not_erased.emplace_back(name);
    ui::ErrorReport(q.ui, "Unable to erase " + std::string(name),
                    services::DosErrorText(q.dos, error), "Please delete it after the removal.");
    return;
  }
  if (!there) return;
  qvcopy::WriteAt(q, kNameRow, kNameCol, std::string(kNameCells, ' '), ui::kProblemAttr);
  qvcopy::WriteAt(q, kNameRow, kNameCol, "Deleting " + std::string(name), ui::kProblemAttr);
  uint16_t error = Erase(q, path);
  if (!StillThere(q, path)) return;
  if (uint16_t cleared = ClearAttributes(q, path); cleared != services::kNoError) {
    error = cleared;
  } else {
    error = Erase(q, path);
    if (!StillThere(q, path)) return;
  }
  q.files_not_erased.emplace_back(name);
  const std::string reason = services::DosErrorText(
      q.dos, error != services::kNoError ? error : services::kUndefinedError);
  ui::ErrorReport(q.ui, "Unable to erase " + std::string(name), reason,
                  "Please delete it after the removal.");
}

}  // namespace

void EraseWarning(qvcopy::QvCopy& q) {
  qvcopy::ClearInterior(q);
  ui::ErrorBeep(q.ui);
  const std::string what = "  All files in " + q.target_dir + " are about to be ERASED!";
  qvcopy::WriteLines(q,
                     {
                         {2, what},
                         {4, "  To continue with removal of files from this drive and directory:"},
                         {5, "     - press the ENTER key"},
                         {7, "  To cancel this removal process and return to DOS:"},
                         {8, "     - press the ESCAPE key"},
                     });
  for (;;) {
    q.ui.last_key = ui::WaitKey(q.ui);
    if (q.ui.last_key == ui::kKeyEnter) return;
    if (q.ui.last_key == ui::kKeyEsc) {
      ui::CancelExit(q.ui, true);
      return;  // only when no program runs
    }
    ui::ErrorBeep(q.ui);
  }
}

void EraseProductFiles(qvcopy::QvCopy& q) {
  q.files_not_erased.clear();
  ui::PaintShadow(q.ui, kEraseTop, kEraseLeft, kEraseBottom, kEraseRight, kEraseShadowAttr);
  ui::ManageWindow(q.ui, 0, ui::kOpenWindow, kEraseTop, kEraseLeft, kEraseBottom, kEraseRight,
                   ui::kProblemAttr);
  for (const std::string& name : q.file_list) EraseOne(q, name);
  EraseOne(q, kPassFile);
  ui::ManageWindow(q.ui, 0, ui::kCloseWindow, 0, 0, 0, 0, 0);
  ui::PaintShadow(q.ui, kEraseTop, kEraseLeft, kEraseBottom, kEraseRight, q.ui.colours.text_attr);
}

}  // namespace removal
