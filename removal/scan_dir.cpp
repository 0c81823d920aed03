#include "removal/scan_dir.h"

#include <string>
#include <vector>

#include "qvcopy/shared/dialogue_screen.h"
#include "services/drive_services.h"
#include "services/file_services.h"
#include "ui/console.h"
#include "ui/console_dos.h"
#include "ui/screen.h"
#include "ui/windomgr.h"

namespace removal {

namespace {

constexpr int kScanTop = 10;
constexpr int kScanLeft = 21;
constexpr int kScanBottom = 15;
constexpr int kScanRight = 59;
constexpr uint8_t kScanAttr = 0x20;      // black on green
constexpr uint8_t kScanPathAttr = 0x2F;  // bright white on green
constexpr int kTitleRow = 11;
constexpr int kTitleCol = 29;
constexpr int kPathRow = 13;
constexpr int kPathCol = 23;
constexpr size_t kPathCells = 35;
constexpr size_t kPathShown = 33;

std::string TrimRight(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

void ShowPath(qvcopy::QvCopy& q, const std::string& path) {
  qvcopy::WriteAt(q, kPathRow, kPathCol, std::string(kPathCells, ' '), kScanPathAttr);
  qvcopy::WriteAt(q, kPathRow, kPathCol, q.search_drive + ":" + path.substr(0, kPathShown),
                  kScanPathAttr);
}

}  // namespace

void ScanDir(qvcopy::QvCopy& q, int depth) {
  if (depth > kMaxDepth) {
    ui::HideCursor(q.ui);
    // On the scan line's start: after a first notice the console's cursor stands behind it,
    // and further notices there would run on over the window and down the screen.
    ui::SetCursor(q.ui, kPathRow, kPathCol);
    ui::PrintText(q.ui, "Too many levels");
    return;
  }
  const std::string path = TrimRight(services::CurrentDirectory(q.dos, ""));
  if (path.empty()) return;  // DOS cannot say where the descent went
  ShowPath(q, path);
  if (services::FileCount(q.dos, "QVMAIN.EXE") > 0 && q.found_dir.empty())
    q.found_dir = q.search_drive + ":" + path;

  const int16_t count = services::DirCount(q.dos, "*.*");
  if (count <= 0) return;
  // All names first: the directory search record is shared by every level.
  std::vector<std::string> names(static_cast<size_t>(count));
  services::ReadDirNames(q.dos, "*.*", names);
  const std::string prefix = path == "\\" ? "" : path;
  for (const std::string& field : names) {
    const std::string name = TrimRight(field);
    if (name.empty()) continue;  // the directory lost an entry between the count and the read
    // A directory that cannot be entered (gone meanwhile, or a path too long for DOS) is not
    // searched; searching on from here would scan the same directory again.
    if (ui::ChangeDir(q.ui, prefix + "\\" + name) != 0) continue;
    ScanDir(q, depth + kDepthStep);
  }
}

void RestoreDrive(qvcopy::QvCopy& q) {
  if (!q.saved_dir.empty()) ui::ChangeDir(q.ui, q.saved_dir);
  services::ChangeDrive(q.dos, std::string(1, q.saved_drive));
}

void SearchForInstallation(qvcopy::QvCopy& q) {
  ui::SetConsoleColour(q.ui, 7, 0);
  q.found_dir.clear();
  q.saved_dir = TrimRight(services::CurrentDirectory(q.dos, q.search_drive));
  q.saved_drive = static_cast<char>(services::CurrentDrive(q.dos));

  services::ChangeDrive(q.dos, q.search_drive);
  ui::ChangeDir(q.ui, "\\");

  const ui::ColourSet& c = q.ui.colours;
  ui::PaintShadow(q.ui, kScanTop, kScanLeft, kScanBottom, kScanRight, c.shadow_attr);
  ui::ManageWindow(q.ui, 0, ui::kOpenWindow, kScanTop, kScanLeft, kScanBottom, kScanRight,
                   kScanAttr);
  qvcopy::WriteAt(q, kTitleRow, kTitleCol, "SCANNING DIRECTORIES...", kScanAttr);

  ScanDir(q, kRootDepth);
  RestoreDrive(q);

  ui::ManageWindow(q.ui, 0, ui::kCloseWindow, 0, 0, 0, 0, 0);
  ui::PaintShadow(q.ui, kScanTop, kScanLeft, kScanBottom, kScanRight, c.text_attr);
}

}  // namespace removal
