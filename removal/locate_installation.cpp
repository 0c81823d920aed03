#include "removal/locate_installation.h"

#include <string>
#include <string_view>

#include "qvcopy/shared/dialogue_screen.h"
#include "removal/removal_journal.h"
#include "removal/scan_dir.h"
#include "removal/target_path.h"
#include "services/drive_services.h"
#include "services/error_state.h"
#include "services/file_services.h"
#include "ui/console.h"
#include "ui/dialogue_idioms.h"
#include "ui/message_box.h"
#include "ui/screen.h"
#include "ui/windomgr.h"

namespace removal {

namespace {

constexpr int kWinTop = 3;
constexpr int kWinLeft = 4;
constexpr int kWinBottom = 23;
constexpr int kWinRight = 75;
constexpr int kTextCol = 5;
constexpr uint8_t kWindowShadowAttr = 0x08;
constexpr int kScreenCols = 80;
constexpr int kTitleRow = 1;
constexpr int kTitleCol = 18;
constexpr int kBottomRow = 25;

constexpr int kDriveFieldOffset = 12;
constexpr int kDriveBarCol = 39;
constexpr int kDriveBarWidth = 4;
constexpr int kDriveFieldCol = 40;
constexpr int kDirFieldRow = 15;
constexpr int kDirFieldCol = 7;
constexpr int kDirFieldWidth = 65;

constexpr std::string_view kRetype = "Please re-type your entry.";
constexpr std::string_view kBadDrive = "Bad or missing drive specification.";

bool Refuse(qvcopy::QvCopy& q, std::string_view line1, std::string_view line2) {
  ui::ErrorReport(q.ui, line1, line2);
  return false;
}

std::string DriveName(char letter) {
  return std::string(1, letter) + ":";
}

void DrawDriveScreen(qvcopy::QvCopy& q) {
  qvcopy::WriteLines(q, {
                            {2, "  Please specify which hard drive contains the Quorvane"},
                            {3, "  program files."},
                            {5, "     To accept the hard drive displayed:"},
                            {6, "        - press the ENTER key"},
                            {8, "     To specify a different hard drive:"},
                            {9, "        - type the new drive letter (example: D:)"},
                            {10, "        - press the ENTER key"},
                            {14, "     To cancel this removal process and return to DOS:"},
                            {15, "        - press the ESCAPE key"},
                        });
  qvcopy::WriteAt(q, q.win_top + kDriveFieldOffset, kDriveBarCol, "  : ", q.ui.colours.bar_attr);
}

bool DriveChecksPass(qvcopy::QvCopy& q) {
  const char drive = q.search_drive.empty() ? ' ' : q.search_drive[0];
  if (drive < 'C' || drive > 'Z')
    return Refuse(q, "The drive specified is not a valid hard disk. ", kRetype);
  if (!q.source_drive.empty() && drive == q.source_drive[0])
    return Refuse(q, "The source and target drives cannot be the same.", kRetype);
  if (services::DriveValid(q.dos, q.search_drive) != -1)
    return Refuse(q, "The drive specified is not a valid drive. ", kRetype);
  if (services::DriveReady(q.dos, q.search_drive) != -1)
    return Refuse(q, "The specified drive is not ready. Please correct",
                  "the problem and re-type your entry.");
  if (services::DriveWritable(q.dos, q.search_drive) != -1)
    return Refuse(q, "The specified drive is a READ-ONLY drive or is",
                  "write protected.  Please re-type your entry.");
  return true;
}

bool SearchFindsInstallation(qvcopy::QvCopy& q) {
  SearchForInstallation(q);
  // A removal stopped once the product's main file was gone left its journal: the directory it
  // names is where the product was.
  if (q.found_dir.empty()) q.found_dir = StoppedRemovalOn(q, q.search_drive[0]);
  if (!q.found_dir.empty()) return true;
  // The scanning window's shadow lay over the bar around the drive field, and taking it away
  // left the bar in the window's colour; the characters are still there.
  const int row = q.win_top + kDriveFieldOffset;
  ui::PaintRect(q.ui, row, kDriveBarCol, row, kDriveBarCol + kDriveBarWidth - 1,
                q.ui.colours.bar_attr, ui::kActivePage);
  return Refuse(q, "Quorvane not found in drive " + DriveName(q.search_drive[0]), kRetype);
}

void DrawFoundScreen(qvcopy::QvCopy& q) {
  const std::string where = "  " + q.found_dir + " directory.";
  qvcopy::WriteLines(q, {
                            {2, "  Quorvane appears to be installed on your hard disk in the"},
                            {3, where},
                            {5, "  To remove Quorvane from this drive and directory:"},
                            {6, "     - press the ENTER key"},
                            {8, "  To specify a different directory:"},
                            {9, "     - type the new directory name (example: C:\\QV)"},
                            {10, "     - press the ENTER key"},
                            {14, "  To cancel this removal process and return to DOS:"},
                            {15, "     - press the ESCAPE key"},
                        });
}

bool DirectoryChecksPass(qvcopy::QvCopy& q) {
  ui::SetConsoleColour(q.ui, 7, 0);
  if (q.target_dir.find(":\\") != 1)
    return Refuse(q, kBadDrive, "Please include a drive and directory name.");
  q.target_drive = q.target_dir[0];
  if (services::DriveValid(q.dos, std::string(1, q.target_drive)) == 0)
    return Refuse(q, kBadDrive, kRetype);
  if (q.target_drive == 'A' || q.target_drive == 'B')
    return Refuse(q, "Quorvane is not installed on drive " + DriveName(q.target_drive), kRetype);
  // C:\QV\ means C:\QV, and the root C:\ takes the file name without a second backslash.
  const std::string dir = WithoutTrailingBackslash(q.target_dir);
  const bool main_file = services::FileExists(q.dos, PathInDir(dir, "QVMAIN.EXE")) == -1;
  // The directory of a stopped removal that erased QVMAIN.EXE is taken without it.
  q.finishes_stopped_removal = !main_file && !services::DosFailed(q.dos) && JournalNames(q, dir);
  if (!main_file && !q.finishes_stopped_removal)
    return Refuse(q, "Quorvane not found in target directory. ", kRetype);
  q.target_dir = dir;
  return true;
}

}  // namespace

void ShowRemovalScreen(qvcopy::QvCopy& q) {
  q.search_drive = "C";
  ui::HideCursor(q.ui);
  const ui::ColourSet& c = q.ui.colours;
  const std::string blank_row(kScreenCols, ' ');
  qvcopy::WriteAt(q, kTitleRow, 1, blank_row, c.title_attr);
  qvcopy::WriteAt(q, kTitleRow, kTitleCol, "Quorvane (Version 2.0) Removal Program", c.title_attr);
  qvcopy::WriteAt(q, kBottomRow, 1, blank_row, c.title_attr);

  qvcopy::SetWindow(q, kWinTop, kWinLeft, kWinBottom, kWinRight, kTextCol);
  ui::PaintShadow(q.ui, q.win_top, q.win_left, q.win_bottom, q.win_right, kWindowShadowAttr);
  ui::ManageWindow(q.ui, 0, ui::kOpenWindow, q.win_top, q.win_left, q.win_bottom, q.win_right,
                   c.text_attr);
}

void ChooseDrive(qvcopy::QvCopy& q) {
  DrawDriveScreen(q);
  ui::SetConsoleColour(q.ui, 7, 0);
  const ui::InputField field{.width = 1,
                             .row = q.win_top + kDriveFieldOffset,
                             .col = kDriveFieldCol,
                             .beep_on_cancel = false};
  ui::InputFieldLoop(q.ui, q.search_drive, field, [&q](ui::Screen&) {
    return DriveChecksPass(q) && SearchFindsInstallation(q);
  });
}

void ConfirmDirectory(qvcopy::QvCopy& q) {
  ui::ErrorBeep(q.ui);
  qvcopy::ClearInterior(q);
  DrawFoundScreen(q);
  q.target_dir = q.found_dir;
  const ui::InputField field{
      .width = kDirFieldWidth, .row = kDirFieldRow, .col = kDirFieldCol, .beep_on_cancel = false};
  ui::InputFieldLoop(q.ui, q.target_dir, field,
                     [&q](ui::Screen&) { return DirectoryChecksPass(q); });
}

}  // namespace removal
