#include "qvcopy/start_up.h"

#include <algorithm>
#include <string>

#include "common/launcher_switch.h"
#include "install/install_dialog.h"
#include "qvcopy/main_menu.h"
#include "qvcopy/shared/dialogue_screen.h"
#include "removal/removal_dialog.h"
#include "services/drive_services.h"
#include "ui/adapter.h"
#include "ui/console.h"
#include "ui/console_dos.h"
#include "ui/dialogue_idioms.h"
#include "ui/screen.h"
#include "ui/windomgr.h"

namespace qvcopy {

namespace {

constexpr int kCommandWords = 2;
constexpr char kShadeBlock = static_cast<char>(177);
constexpr int kScreenCells = 2000;
constexpr uint8_t kPlainAttr = 0x07;
constexpr int kTitleRow = 1;
constexpr int kTitleCol = 15;
constexpr int kHelpRow = 25;
constexpr int kScreenCols = 80;

bool IsSeparator(char c) {
  return c == ' ' || c == '\t';
}

void SetUpDialogueData(QvCopy& q) {
  std::copy(kFileList.begin(), kFileList.end(), q.file_list.begin());
  q.source_drive = std::string(1, static_cast<char>(services::CurrentDrive(q.dos)));
  q.data_restored = false;
  q.overwrite_data = false;
}

bool StartedByLauncher(QvCopy& q) {
  std::vector<std::string> words;
  SplitCommandTail(ui::CommandTail(q.ui), words, kCommandWords);
  return !words.empty() && words.front() == common::LauncherSwitch;
}

// A whole screen row in attr: text from col, blanks elsewhere.
void WriteBarRow(QvCopy& q, int row, int col, std::string_view text, int attr) {
  std::string line(kScreenCols, ' ');
  line.replace(static_cast<size_t>(col - 1), text.size(), text);
  WriteAt(q, row, 1, line, attr);
}

}  // namespace

int SplitCommandTail(std::string_view tail, std::vector<std::string>& words, int max_words) {
  int count = 0;
  bool in_word = false;
  for (char c : tail) {
    if (IsSeparator(c)) {
      in_word = false;
      continue;
    }
    if (!in_word) {
      if (count == max_words) break;
      words.emplace_back();
      ++count;
      in_word = true;
    }
    words.back().push_back(c);
  }
  return count;
}

void DrawMainScreen(QvCopy& q) {
  ui::HideCursor(q.ui);
  ui::SetConsoleColour(q.ui, 7, 0);
  ui::ClearScreen(q.ui);
  WriteAt(q, 1, 1, std::string(kScreenCells, kShadeBlock), kPlainAttr);
  ui::ChooseColourSet(q.ui);
  const ui::ColourSet& c = q.ui.colours;

  SetWindow(q, kMenuTop, kMenuLeft, kMenuBottom, kMenuRight, kMenuTextCol);
  ui::PaintShadow(q.ui, q.win_top, q.win_left, q.win_bottom, q.win_right, c.shadow_attr);
  ui::ManageWindow(q.ui, 0, ui::kOpenWindow, q.win_top, q.win_left, q.win_bottom, q.win_right,
                   c.text_attr);

  WriteBarRow(q, kTitleRow, kTitleCol, "Quorvane (Version 2.0) Installation Program", c.title_attr);
  std::string help = " Esc-cancel  ";
  help += static_cast<char>(24);
  help += static_cast<char>(25);
  help += "-move selection bar  Enter-execute command";
  WriteBarRow(q, kHelpRow, 1, help, c.title_attr);
  WriteAt(q, q.win_top, q.text_col + 9, " Install Options ", c.bar_attr);
}

void StartUp(QvCopy& q) {
  SetUpDialogueData(q);
  if (!StartedByLauncher(q)) {
    ui::SetConsoleColour(q.ui, 7, 0);
    ui::ExitWithMessage(q.ui,
                        {"To install Quorvane, insert a working copy of the program disk",
                         "into the floppy drive and type INSTALL."},
                        ui::kCancelExitCode);
    return;
  }
  DrawMainScreen(q);
  switch (MainMenu(q)) {
    case MenuChoice::kInstall:
      LeaveMenu(q);
      install::InstallDialog(q);
      break;
    case MenuChoice::kRemove:
      LeaveMenu(q);
      removal::RemovalDialog(q);
      break;
    case MenuChoice::kQuit:
      ui::ExitWithMessage(q.ui, {}, ui::kCancelExitCode);
      break;
  }
}

}  // namespace qvcopy
