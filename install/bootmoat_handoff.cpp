#include "install/bootmoat_handoff.h"

#include <string>

#include "qvcopy/shared/dialogue_screen.h"
#include "services/drive_services.h"
#include "services/file_services.h"
#include "ui/console.h"
#include "ui/dialogue_idioms.h"
#include "ui/keyboard.h"
#include "ui/message_box.h"

namespace install {

namespace {

constexpr int kPromptOffset = 2;

void ShowBootmoatScreen(qvcopy::QvCopy& q) {
  qvcopy::ClearInterior(q);
  qvcopy::WriteLines(q,
                     {
                         {2, "  You are now ready to install the hard disk protection program,"},
                         {3, "  Bootmoat, onto your system."},
                         {5, "  Bootmoat secures the hard disk against unauthorized access,"},
                         {6, "  in the event the system is booted from floppy.  When used with"},
                         {7, "  Quorvane, unauthorized users cannot access the system."},
                         {9, "  Bootmoat is transparent to the user.  Once installed, the"},
                         {10, "  only evidence you will have that it is doing its job is a short"},
                         {11, "  message that is displayed during startup."},
                         {13, "     To continue with the installation of Bootmoat:"},
                         {14, "        - press the ENTER key"},
                         {16, "     To cancel this installation process and return to DOS:"},
                         {17, "        - press the ESCAPE key"},
                     });
}

// True on Enter, false on Esc; other keys are ignored.
bool WaitEnterOrEsc(qvcopy::QvCopy& q) {
  ui::HideCursor(q.ui);
  for (;;) {
    q.ui.last_key = ui::WaitKey(q.ui);
    if (q.ui.last_key == ui::kKeyEnter) return true;
    if (q.ui.last_key == ui::kKeyEsc) return false;
  }
}

// True once BMOAT.EXE is on the source drive, false on Esc.
bool WaitForBootmoatDisk(qvcopy::QvCopy& q) {
  for (;;) {
    qvcopy::ClearInterior(q);
    qvcopy::WriteLine(
        q, kPromptOffset,
        "  Insert the BMOAT PROGRAM DISK in Drive " + q.source_drive + ": and Press a key...");
    ui::HideCursor(q.ui);
    q.ui.last_key = ui::WaitKey(q.ui);
    if (q.ui.last_key == ui::kKeyEsc) return false;
    if (services::FileExists(q.dos, q.source_drive + ":BMOAT.EXE")) return true;
    qvcopy::BlankLine(q, kPromptOffset);
    ui::ErrorBeep(q.ui);
  }
}

void HandOff(qvcopy::QvCopy& q) {
  qvcopy::WriteLine(q, 4, "  Loading... please wait");
  // The launcher looks for BMOAT.EXE on the current drive: the disk found above must be there.
  if (services::CurrentDrive(q.dos) != q.source_drive.front())
    services::ChangeDrive(q.dos, q.source_drive);
  ui::SetCursor(q.ui, 25, 1);
  qvcopy::EndWithCode(q, BootmoatInstallCode(q.target_drive));
}

void Decline(qvcopy::QvCopy& q) {
  ui::ErrorBeep(q.ui);
  // The target directory has been its drive's current directory since the settings step.
  services::ChangeDrive(q.dos, std::string(1, q.target_drive));
  ui::ExitWithMessage(q.ui,
                      {"Bootmoat has NOT been installed.  Although the Quorvane program",
                       "files have been installed, complete system security cannot be provided",
                       "until you install Bootmoat.", "",
                       "See the manual section 'Logging On for the First Time' for instructions",
                       "on how to begin using Quorvane.  When you are ready to complete the",
                       "installation of Bootmoat, turn to the 'Hard Disk Protection' section",
                       "of the manual for instructions."},
                      ui::kCancelExitCode);
}

}  // namespace

uint8_t BootmoatInstallCode(char drive) {
  return static_cast<uint8_t>((drive - 64) | 128);
}

void HandOffToBootmoat(qvcopy::QvCopy& q) {
  ShowBootmoatScreen(q);
  if (WaitEnterOrEsc(q) && WaitForBootmoatDisk(q))
    HandOff(q);
  else
    Decline(q);
}

}  // namespace install
