#include "removal/bootmoat_removal.h"

#include <string>
#include <string_view>

#include "qvcopy/shared/dialogue_screen.h"
#include "removal/erase_files.h"
#include "removal/removal_journal.h"
#include "services/drive_services.h"
#include "services/error_state.h"
#include "services/file_services.h"
#include "ui/console.h"
#include "ui/dialogue_idioms.h"
#include "ui/keyboard.h"
#include "ui/message_box.h"

namespace removal {

namespace {

constexpr std::string_view kDriverFile = "C:\\BMDRVR.SYS";
constexpr uint8_t kNothingMoreCode = 2;
constexpr int kPromptOffset = 2;
constexpr int kLoadingOffset = 5;
constexpr int kHandOffCursorRow = 25;

void NothingToRemove(qvcopy::QvCopy& q) {
  EndJournal(q);
  ui::ExitWithMessage(
      q.ui,
      {AllFilesErased(q) ? "The Quorvane program files have been removed from the system."
                         : "Some of the Quorvane program files could not be removed.",
       "", "Note: The hard disk protection program (BMOAT) does not appear to",
       "be installed on the system, so no action was taken to remove it.", ""},
      kNothingMoreCode);
}

void NotRemovedExit(qvcopy::QvCopy& q) {
  ui::ErrorBeep(q.ui);
  EndJournal(q);
  // The user is left on the drive that held the product, from which BMOAT is to be run.
  services::ChangeDrive(q.dos, std::string(1, q.target_drive));
  constexpr std::string_view kSteps[] = {
      "",
      "When you are ready to complete the removal process:",
      " - Insert the Bootmoat installation disk into the floppy drive.",
      " - From the DOS prompt, type BMOAT and press the ENTER key.",
      " - Select 'R' from the menu to remove BMOAT from the system.",
  };
  if (AllFilesErased(q)) {
    ui::ExitWithMessage(q.ui,
                        {"Bootmoat was NOT removed from your system.  Although the Quorvane",
                         "program files have been removed, you will not be able to access",
                         "your hard disk after a floppy boot until you remove Bootmoat.", kSteps[0],
                         kSteps[1], kSteps[2], kSteps[3], kSteps[4]},
                        kNothingMoreCode);
  } else {
    ui::ExitWithMessage(q.ui,
                        {"Bootmoat was NOT removed from your system, and some of the Quorvane",
                         "program files could not be removed.  You will not be able to access",
                         "your hard disk after a floppy boot until you remove Bootmoat.", kSteps[0],
                         kSteps[1], kSteps[2], kSteps[3], kSteps[4]},
                        kNothingMoreCode);
  }
}

// Waits for Enter (true) or Esc (false); other keys are ignored.
bool ContinueOrCancel(qvcopy::QvCopy& q) {
  for (;;) {
    q.ui.last_key = ui::WaitKey(q.ui);
    if (q.ui.last_key == ui::kKeyEnter) return true;
    if (q.ui.last_key == ui::kKeyEsc) return false;
  }
}

}  // namespace

void HandOffToBootmoat(qvcopy::QvCopy& q) {
  // A search the drive refuses says nothing about the driver: the user is asked, as when it is
  // there, rather than told that Bootmoat is not installed.
  const bool driver = services::FileExists(q.dos, kDriverFile) == -1;
  if (!driver && !services::DosFailed(q.dos)) {
    NothingToRemove(q);
    return;
  }

  qvcopy::ClearInterior(q);
  qvcopy::WriteLines(q, {
                            {2, "  The removal program will uninstall the hard disk protection"},
                            {3, "  program, Bootmoat, from your system."},
                            {5, "     To continue with the removal of Bootmoat:"},
                            {6, "        - press the ENTER key"},
                            {8, "     To cancel this removal process and return to DOS:"},
                            {9, "        - press the ESCAPE key"},
                        });
  ui::HideCursor(q.ui);
  if (!ContinueOrCancel(q)) {
    NotRemovedExit(q);
    return;
  }

  const std::string source = q.source_drive.substr(0, 1);
  const std::string prompt =
      "  Insert this system's BMOAT INSTALLATION DISK in Drive " + source + ": ";
  for (;;) {
    qvcopy::ClearInterior(q);
    qvcopy::WriteLines(q, {{kPromptOffset, prompt}, {3, "  Press a key to continue..."}});
    ui::HideCursor(q.ui);
    q.ui.last_key = ui::WaitKey(q.ui);
    if (q.ui.last_key == ui::kKeyEsc) {
      NotRemovedExit(q);
      return;
    }
    if (services::FileExists(q.dos, source + ":BMOAT.EXE") != 0) break;
    qvcopy::BlankLine(q, kPromptOffset);
    ui::ErrorBeep(q.ui);
  }
  qvcopy::WriteLine(q, kLoadingOffset, "  Loading... please wait");
  ui::SetCursor(q.ui, kHandOffCursorRow, 1);
  EndJournal(q);
  qvcopy::EndWithCode(q, RemoveBootmoatCode(q.target_drive));
}

}  // namespace removal
