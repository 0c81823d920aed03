#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "pc/programs.h"
#include "services/services_state.h"
#include "ui/screen_state.h"

namespace qvcopy {

// The installed files, in the order they are copied; also the files the removal erases.
// FileList(1) to FileList(9) are elements 0 to 8. "QVPROF." and "QVLOG." are stored with the
// final dot of a name without extension.
inline constexpr std::array<std::string_view, 9> kFileList = {
    "QV.EXE",      "QVMAIN.EXE", "QVDIM.COM", "QVSAVE.SCR",  "QVKEYS.DBF",
    "QVUSERS.DBF", "QVPROF.",    "QVLOG.",    "QVNOTES.EXE",
};

// QVCOPY's program-wide state: made when DOS loads the program, gone when it ends. The
// installation and the removal dialogue share it. Made, it has its hooks wired: an exit code
// goes to DOS with the cursor shown again, and the DOS services ask the console for the free
// memory and string storage.
struct QvCopy {
  explicit QvCopy(pc::ProgramContext& context);
  QvCopy(const QvCopy&) = delete;
  QvCopy& operator=(const QvCopy&) = delete;

  pc::ProgramContext& ctx;
  ui::Screen ui;      // screen, windows, message box, editor; LastKey, EditKey, MsgLine, MsgCount
  dos::Services dos;  // ServiceError and the DOS services' buffers; ExitCode

  std::array<std::string, 9> file_list;  // FileList, filled at start-up from kFileList

  // The current dialogue window (rows and columns from 1) and the column of dialogue lines.
  int win_top = 0, win_left = 0, win_bottom = 0, win_right = 0;
  int text_col = 0;
  int menu_row = 0;  // MenuRow

  // The installation dialogue.
  std::string source_drive;     // SourceDrive: one letter
  std::string target_dir;       // TargetDir
  char target_drive = 0;        // TargetDrive
  bool overwrite_data = false;  // OverwriteData
  bool data_restored = false;   // DataRestored
  bool colour_monitor = false;  // ColourMonitor

  // The removal dialogue. TargetDir and TargetDrive above name the directory it removes.
  std::string search_drive;  // SearchDrive: one letter
  std::string found_dir;     // FoundDir: drive, colon and path from the root; empty until found
  std::string saved_dir;     // SavedDir: the searched drive's current directory before the scan
  char saved_drive = 0;      // SavedDrive: the current drive before the scan
  // Product files that were found in TargetDir but are still there after their erase.
  std::vector<std::string> files_not_erased;
};

}  // namespace qvcopy
