#include "install/target_directory.h"

#include <string>

#include "install/copy_files.h"
#include "qvcopy/shared/dialogue_screen.h"
#include "services/drive_services.h"
#include "services/error_state.h"
#include "services/file_services.h"
#include "ui/console.h"
#include "ui/dialogue_idioms.h"
#include "ui/keyboard.h"
#include "ui/message_box.h"
#include "ui/screen.h"
#include "ui/windomgr.h"

namespace install {

namespace {

constexpr int kScreenCols = 80;
constexpr int kHelpRow = 25;
constexpr int kPathFieldRow = 16;
constexpr int kPathFieldCol = 7;
constexpr int kPathFieldWidth = 65;
constexpr int kExistsNoticeRow = 18;
constexpr int kExistsQuestionRow = 19;

// The earlier-installation box over its black shadow block.
constexpr int kUpdateTop = 5, kUpdateLeft = 10, kUpdateBottom = 19, kUpdateRight = 71;
constexpr uint8_t kUpdateAttr = 0x30;
constexpr uint8_t kUpdateTitleAttr = 0x0F;
constexpr int kUpdateTitleCol = 30;
constexpr int kUpdateTextCol = 12;

// The small "Creating Directory..." window.
constexpr int kCreateTop = 10, kCreateLeft = 27, kCreateBottom = 14, kCreateRight = 52;
constexpr uint8_t kCreateAttr = 0x2F;
constexpr int kCreateTextRow = 12;
constexpr int kCreateTextCol = 29;

void CloseWindow(qvcopy::QvCopy& q) {
  ui::ManageWindow(q.ui, 0, ui::kCloseWindow, 0, 0, 0, 0, 0);
}

void ShowPathScreen(qvcopy::QvCopy& q) {
  qvcopy::ClearInterior(q);
  qvcopy::WriteLines(q,
                     {
                         {2, "  Ready to install Quorvane onto your hard disk."},
                         {3, "  Enter the full drive and directory pathname where you would like"},
                         {4, "  the program files installed."},
                         {6, "  To accept C:\\QVMAIN as the directory for the new files:"},
                         {7, "     - press the ENTER key"},
                         {9, "  To specify a different directory:"},
                         {10, "     - type the new directory name (example: C:\\QV)"},
                         {11, "     - press the ENTER key"},
                         {15, "  To cancel this installation process and return to DOS:"},
                         {16, "     - press the ESCAPE key"},
                     });
}

bool Refuse(qvcopy::QvCopy& q, std::string_view line1, std::string_view line2) {
  ui::ErrorReport(q.ui, line1, line2);
  return false;
}

// The checks of an entry, in order; the first that fails reports itself.
bool TargetDirAccepted(qvcopy::QvCopy& q) {
  const std::string& dir = q.target_dir;
  if (dir.find(":\\") != 1)
    return Refuse(q, "Bad or missing drive specification.",
                  "Please include a drive and directory name.");
  q.target_drive = dir.front();
  const std::string drive(1, q.target_drive);
  if (!services::DriveValid(q.dos, drive))
    return Refuse(q, "Bad or missing drive specification.", "Please re-type your entry.");
  // Sizes are unsigned: a drive of 2 GB or more is large enough, not negative.
  if (drive == "A" || drive == "B" || services::DiskSize(q.dos, drive) < kMinDriveSize)
    return Refuse(q, "Quorvane cannot be installed on drive " + drive + ":",
                  "Please re-type your entry.");
  if (services::DiskFree(q.dos, drive) < kMinFreeSpace)
    return Refuse(q, "There is not enough space available on drive " + drive + ":",
                  "Please enter a different pathname.");
  const size_t first = dir.find_first_not_of(' ');
  const size_t last = dir.find_last_not_of(' ');
  const std::string_view trimmed = first == std::string::npos
                                       ? std::string_view()
                                       : std::string_view(dir).substr(first, last - first + 1);
  if (trimmed.find_first_of(kBadPathChars) != std::string_view::npos)
    return Refuse(q, "Bad character in pathname. (/[]|<>+=;,*? space)",
                  "Please re-type your entry.");
  return true;
}

void DropTrailingBackslash(qvcopy::QvCopy& q) {
  if (q.target_dir.size() <= 3 || q.target_dir.back() != '\\') return;
  q.target_dir.pop_back();
  std::string field = q.target_dir;
  field.resize(kPathFieldWidth, ' ');
  qvcopy::WriteAt(q, kPathFieldRow, kPathFieldCol, field, q.ui.colours.bar_attr);
}

// Returns false when the user declined: the dialogue window is closed then.
bool InstallIntoExistingDirectory(qvcopy::QvCopy& q) {
  ui::SetCursor(q.ui, kExistsNoticeRow, q.text_col);
  ui::ErrorBeep(q.ui);
  ui::ShowText(q.ui, " This directory already exists. Any files in it will be overwritten.",
               q.ui.colours.text_attr);
  if (ui::QuestionLoop(q.ui, " Do you wish to install the program in this directory? (Y/N) ", 'N',
                       kExistsQuestionRow, q.text_col))
    return true;
  CloseWindow(q);
  q.ui.edit_key = 0;
  return false;
}

enum class EarlierChoice { kUpdate, kOverwrite, kOtherDirectory };

void WriteInUpdateBox(qvcopy::QvCopy& q, int row, std::string_view text) {
  const size_t room = static_cast<size_t>(kUpdateRight - kUpdateTextCol);
  qvcopy::WriteAt(q, row, kUpdateTextCol, text.substr(0, room), kUpdateAttr);
}

EarlierChoice AskAboutEarlierInstallation(qvcopy::QvCopy& q) {
  ui::ManageWindow(q.ui, 0, ui::kOpenWindow, kUpdateTop + 1, kUpdateLeft + 1, kUpdateBottom + 1,
                   kUpdateRight + 2, 0);
  ui::ManageWindow(q.ui, 0, ui::kOpenWindow, kUpdateTop, kUpdateLeft, kUpdateBottom, kUpdateRight,
                   kUpdateAttr);
  qvcopy::WriteAt(q, kUpdateTop, kUpdateTitleCol, " Version 2.0 Update ", kUpdateTitleAttr);
  WriteInUpdateBox(q, 7, "An existing copy of Quorvane appears to be installed");
  WriteInUpdateBox(q, 8, "in the " + q.target_dir + " directory.");
  WriteInUpdateBox(q, 10, "To UPDATE the existing data files to version 2.0:");
  WriteInUpdateBox(q, 11, "   - press the ENTER key");
  WriteInUpdateBox(q, 13, "To OVERWRITE the existing data files with version 2.0:");
  WriteInUpdateBox(q, 14, "   - press the O key");
  WriteInUpdateBox(q, 16, "To specify a different target directory:");
  WriteInUpdateBox(q, 17, "   - press the ESCAPE key");

  for (;;) {
    q.ui.last_key = ui::WaitKey(q.ui);
    switch (q.ui.last_key) {
      case ui::kKeyEnter:
      case 'O':
      case 'o':
        q.overwrite_data = q.ui.last_key != ui::kKeyEnter;
        CloseWindow(q);
        CloseWindow(q);
        return q.overwrite_data ? EarlierChoice::kOverwrite : EarlierChoice::kUpdate;
      case ui::kKeyEsc:
        CloseWindow(q);
        CloseWindow(q);
        ui::ErrorBeep(q.ui);
        q.ui.last_key = 0;
        q.ui.edit_key = 0;
        return EarlierChoice::kOtherDirectory;
      default:
        ui::ErrorBeep(q.ui);
        break;
    }
  }
}

// Returns false when the directory could not be made: the dialogue window is closed then.
bool CreateTargetDirectory(qvcopy::QvCopy& q) {
  const ui::ColourSet& c = q.ui.colours;
  ui::PaintShadow(q.ui, kCreateTop, kCreateLeft, kCreateBottom, kCreateRight, c.shadow_attr);
  ui::ManageWindow(q.ui, 0, ui::kOpenWindow, kCreateTop, kCreateLeft, kCreateBottom, kCreateRight,
                   kCreateAttr);
  qvcopy::WriteAt(q, kCreateTextRow, kCreateTextCol, "Creating Directory...", kCreateAttr);
  services::MakeDirectory(q.dos, q.target_dir);
  const bool made = !services::DosFailed(q.dos);
  if (!made)
    ui::ErrorReport(q.ui, "Unable to create directory.", "Please re-enter the target pathname.");
  CloseWindow(q);
  ui::PaintShadow(q.ui, kCreateTop, kCreateLeft, kCreateBottom, kCreateRight, c.text_attr);
  if (!made) CloseWindow(q);
  return made;
}

}  // namespace

void ShowWarningScreen(qvcopy::QvCopy& q) {
  const ui::ColourSet& c = q.ui.colours;
  qvcopy::SetWindow(q, kDialogueTop, kDialogueLeft, kDialogueBottom, kDialogueRight,
                    kDialogueTextCol);
  ui::PaintShadow(q.ui, q.win_top, q.win_left, q.win_bottom, q.win_right, c.shadow_attr);
  ui::ManageWindow(q.ui, 0, ui::kOpenWindow, q.win_top, q.win_left, q.win_bottom, q.win_right,
                   c.text_attr);
  qvcopy::WriteLines(
      q, {
             {1, "  Before installing Quorvane onto your hard disk, you should"},
             {2, "  carefully consider the sensitivity of your data and the computer's"},
             {3, "  physical location to determine if Quorvane is an appropriate"},
             {4, "  security solution for this system."},
             {6, "  Quorvane is an excellent program for protecting sensitive"},
             {7, "  and non-classified data, but it is not invulnerable.  A skilled"},
             {8, "  computer person with an intimate understanding of the internal"},
             {9, "  workings of the DOS operating system, given sufficient time, may"},
             {10, "  be able to circumvent the protection afforded by Quorvane."},
             {12, "  Just like the lock on your front door, Quorvane should only"},
             {13, "  be one component of your total security strategy."},
             {15, "  To continue with the installation of Quorvane:"},
             {16, "     - press the ENTER key"},
             {18, "  To cancel this installation process and return to DOS:"},
             {19, "     - press the ESCAPE key"},
         });
  qvcopy::WriteAt(q, kHelpRow, 1, std::string(kScreenCols, ' '), c.title_attr);

  ui::HideCursor(q.ui);
  for (;;) {
    q.ui.last_key = ui::WaitKey(q.ui);
    if (q.ui.last_key == ui::kKeyEnter) return;
    if (q.ui.last_key == ui::kKeyEsc) {
      ui::ErrorBeep(q.ui);
      ui::ExitWithMessage(q.ui, {"ESC EXIT", "Quorvane has NOT been installed."},
                          ui::kCancelExitCode);
      return;
    }
  }
}

TargetChoice ChooseTargetDirectory(qvcopy::QvCopy& q) {
  const ui::InputField field{kPathFieldWidth, kPathFieldRow, kPathFieldCol, false};
  for (;;) {
    ShowPathScreen(q);
    q.target_dir = kDefaultTargetDir;
    ui::InputFieldLoop(q.ui, q.target_dir, field,
                       [&q](ui::Screen&) { return TargetDirAccepted(q); });
    DropTrailingBackslash(q);

    if (services::DirCount(q.dos, q.target_dir) == 0)
      return CreateTargetDirectory(q) ? TargetChoice::kSettled : TargetChoice::kRestart;
    // An update stopped while the password file stood aside to be replaced (PutInPlace) is an
    // earlier installation still: the copy gives the file its name back.
    const std::string keys = q.target_dir + "\\QVKEYS.DBF";
    if (!services::FileExists(q.dos, keys) && !services::FileExists(q.dos, AsideName(keys)))
      return InstallIntoExistingDirectory(q) ? TargetChoice::kSettled : TargetChoice::kRestart;
    if (AskAboutEarlierInstallation(q) != EarlierChoice::kOtherDirectory)
      return TargetChoice::kSettled;
  }
}

}  // namespace install
