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

// How far a removal has come, as its journal on C: records it (removal/removal_journal.h).
enum class RemovalStage : uint8_t {
  kNone,     // no journal
  kErasing,  // the product's files are being erased; the AUTOEXEC.BAT step is still to come
  kHandOff,  // the AUTOEXEC.BAT step is settled; only the Bootmoat hand-off is left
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
  ui::Screen ui;  // screen, windows, message box, editor; LastKey, EditKey, MsgLine, MsgCount
  services::Services dos;  // ServiceError and the DOS services' buffers; ExitCode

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
  // The removal's journal on C:: the stage its name gives (kNone: no journal there) and the
  // directory it names (empty when it names none that can be taken).
  RemovalStage journal_stage = RemovalStage::kNone;
  std::string journal_dir;
  // TargetDir is the directory of a stopped removal whose QVMAIN.EXE is gone: this run finishes
  // that removal.
  bool finishes_stopped_removal = false;
};

}  // namespace qvcopy
