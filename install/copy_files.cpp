#include "install/copy_files.h"

#include <array>
#include <string>
#include <string_view>

#include "convert/conversion_paths.h"
#include "convert/run_time_file_calls.h"
#include "qvcopy/shared/dialogue_screen.h"
#include "qvcopy/shared/service_erase.h"
#include "services/error_state.h"
#include "services/file_services.h"
#include "services/service_frame.h"
#include "ui/console.h"
#include "ui/console_dos.h"
#include "ui/dialogue_idioms.h"
#include "ui/keyboard.h"
#include "ui/message_box.h"
#include "ui/screen.h"

namespace install {

namespace {

constexpr size_t kDataCopyBuffer = 4096;
constexpr size_t kProgramCopyBuffer = 8192;
constexpr int kDriveFieldOffset = 12;
constexpr int kDriveFieldCol = 40;
constexpr int kDrivePromptCol = 39;
constexpr int kPromptOffset = 4;
constexpr int kProgressOffset = 6;

struct DataFile {
  std::string_view name;   // in TargetDir
  std::string_view saved;  // its copy while the program files are copied
};
// Saved in this order, put back in the order of kRestoreOrder: the log before the settings.
constexpr std::array<DataFile, 4> kDataFiles = {{
    {"\\QVKEYS.DBF", "\\QVKEYS.$$$"},
    {"\\QVUSERS.DBF", "\\QVUSERS.$$$"},
    {"\\QVPROF.", "\\QVPROF.$$$"},
    {"\\QVLOG.", "\\QVLOG.$$$"},
}};
constexpr std::array<int, 4> kRestoreOrder = {0, 1, 3, 2};
constexpr std::array<std::string_view, 2> kOldReadMeFiles = {"\\QVNOTES.COM", "\\QVNOTES.DOC"};

bool IsDriveLetter(char c) {
  return c >= 'A' && c <= 'Z';
}

void ShowSourceDriveScreen(qvcopy::QvCopy& q) {
  const ui::ColourSet& c = q.ui.colours;
  qvcopy::ClearInterior(q);
  const std::string_view intro = "  Quorvane will be installed in ";
  qvcopy::WriteLine(q, 2, intro);
  const int dir_col = q.text_col + static_cast<int>(intro.size());
  qvcopy::WriteAt(q, q.win_top + 2, dir_col, qvcopy::FitToWindow(q, dir_col, q.target_dir),
                  c.bar_attr);
  qvcopy::WriteLines(q, {
                            {3, "  Please specify which floppy drive contains the Quorvane disk."},
                            {5, "     To accept the floppy drive displayed:"},
                            {6, "        - press the ENTER key"},
                            {8, "     To specify a different floppy drive:"},
                            {9, "        - type the new drive letter (example: A:)"},
                            {10, "        - press the ENTER key"},
                            {14, "     To cancel this installation process and return to DOS:"},
                            {15, "        - press the ESCAPE key"},
                        });
  qvcopy::WriteAt(q, q.win_top + kDriveFieldOffset, kDrivePromptCol, "  : ", c.bar_attr);
}

bool SourceDriveAccepted(qvcopy::QvCopy& q) {
  const char drive = q.source_drive.empty() ? ' ' : q.source_drive.front();
  if (!IsDriveLetter(drive)) return false;
  if (drive == q.target_drive) {
    ui::ErrorReport(q.ui, "The source and target drives cannot be the same.",
                    "Please re-type your entry.");
    return false;
  }
  return true;
}

void ChooseSourceDrive(qvcopy::QvCopy& q) {
  ShowSourceDriveScreen(q);
  const ui::InputField field{1, q.win_top + kDriveFieldOffset, kDriveFieldCol, false};
  ui::InputFieldLoop(q.ui, q.source_drive, field,
                     [&q](ui::Screen&) { return SourceDriveAccepted(q); });
}

void WaitForProgramDisk(qvcopy::QvCopy& q) {
  qvcopy::ClearInterior(q);
  qvcopy::WriteLine(q, q.win_bottom - 1 - q.win_top,
                    "  To abort this installation process, press the ESCAPE key.");
  const std::string loading = "  Loading files from " + q.source_drive + ": to " + q.target_dir;
  qvcopy::WriteLine(q, 2, qvcopy::FitToWindow(q, q.text_col, loading));
  const std::string prompt =
      "  Insert the Quorvane disk in Drive " + q.source_drive + ": and Press a key...";
  for (;;) {
    qvcopy::WriteLine(q, kPromptOffset, prompt);
    ui::HideCursor(q.ui);
    WaitKeyOrQuit(q);
    if (services::FileExists(q.dos, q.source_drive + ":" + q.file_list[0])) break;
    qvcopy::BlankLine(q, kPromptOffset);
    ui::ErrorBeep(q.ui);
  }
  qvcopy::BlankLine(q, q.win_bottom - 1 - q.win_top);
  qvcopy::BlankLine(q, kPromptOffset);
  qvcopy::WriteLine(q, kPromptOffset, "  Installing the Quorvane program files... please wait");
}

// FileExists, where a search that fails ends the run: it says nothing about the file.
bool Found(qvcopy::QvCopy& q, const std::string& path) {
  const bool found = services::FileExists(q.dos, path) != 0;
  if (services::DosFailed(q.dos)) StopAfterFileFailure(q);
  return found;
}

// Found, for a data file or a saved copy: a search that answers "no such file" is checked by
// the name's attributes before the file is taken for absent (FileFound), since taking one that
// is there for absent would put the disk's data over the user's, or leave the user's unused.
bool DataFound(qvcopy::QvCopy& q, const std::string& path) {
  const bool found = services::FileFound(q.dos, path) != 0;
  if (services::DosFailed(q.dos)) StopAfterFileFailure(q);
  return found;
}

// The destination's name with another extension.
std::string WithExtension(const std::string& path, std::string_view extension) {
  const size_t name = path.rfind('\\') + 1;
  const size_t dot = path.find('.', name);
  return path.substr(0, dot == std::string::npos ? path.size() : dot) + "." +
         std::string(extension);
}

// The name a copy has while it is made.
std::string PartialName(const std::string& to) {
  return WithExtension(to, "$$T");
}

// A copy that fails leaves no half file under the destination's name: the file is made under
// its partial name and takes the destination's name only when it is whole. (A product file cut
// short could be taken for the user's data, or run, by a later start.)
void Copy(qvcopy::QvCopy& q, const std::string& from, const std::string& to, size_t buffer_bytes,
          OldFile old = OldFile::kReplace) {
  const std::string partial = PartialName(to);
  std::string buffer(buffer_bytes, ' ');
  int16_t status = 0;
  services::CopyFile(q.dos, from, partial, buffer, status);
  PutInPlace(q, partial, to, old);
}

// What a run stopped inside PutInPlace (its disk gone) left, or one whose erase of the old file
// was refused: a file of the list under its aside name. The step is completed where it got far
// enough: beside a file of its own name (the new one took the name) the old one is erased; with
// the name free, a new file under its partial name was whole before the old one stepped aside,
// and takes the name. Otherwise the old file takes its name back. Before anything is saved, so
// that the data files are found and saved as usual; a call that fails stops the run.
void TakeUpFilesLeftAside(qvcopy::QvCopy& q) {
  for (const std::string& name : q.file_list) {
    const std::string path = q.target_dir + "\\" + name;
    const std::string aside = AsideName(path);
    if (!Found(q, aside)) continue;
    if (!Found(q, path)) {
      const std::string partial = PartialName(path);
      const bool complete = Found(q, partial);
      services::RenameFile(q.dos, complete ? partial : aside, path);
      if (services::DosFailed(q.dos)) StopAfterFileFailure(q);
      if (!complete) continue;
    }
    if (qvcopy::EraseWithinServices(q, aside) != 0) StopAfterFileFailure(q);
  }
}

// A saved copy that is there already was left by an earlier run that stopped before putting it
// back: it is the user's data, and the data file beside it is the one that run copied from the
// disk. It is kept as it is, and the restore puts it back.
void SaveDataFiles(qvcopy::QvCopy& q) {
  for (const DataFile& f : kDataFiles) {
    if (DataFound(q, q.target_dir + std::string(f.saved))) continue;
    // Made whole under its partial name first, like every copy: a run stopped part-way never
    // leaves half a file under the saved name, which a later run would trust. A saved copy is
    // never replaced.
    const std::string data = q.target_dir + std::string(f.name);
    if (DataFound(q, data))
      Copy(q, data, q.target_dir + std::string(f.saved), kDataCopyBuffer, OldFile::kKeep);
  }
}

void DeleteOldReadMeFiles(qvcopy::QvCopy& q) {
  for (std::string_view name : kOldReadMeFiles) {
    const std::string path = q.target_dir + std::string(name);
    // An old read-me file that stays does no harm; the copy goes on.
    if (services::FileExists(q.dos, path)) qvcopy::EraseWithinServices(q, path);
  }
}

void CopyFileList(qvcopy::QvCopy& q) {
  for (const std::string& name : q.file_list) {
    const std::string destination = q.target_dir + "\\" + name;
    qvcopy::BlankLine(q, kProgressOffset);
    qvcopy::WriteLine(
        q, kProgressOffset,
        qvcopy::FitToWindow(q, q.text_col, "  - Copying " + name + " to " + destination));
    Copy(q, q.source_drive + ":" + name, destination, kProgramCopyBuffer);
  }
  qvcopy::BlankLine(q, kProgressOffset);
}

void RestoreDataFiles(qvcopy::QvCopy& q) {
  for (int i : kRestoreOrder) {
    const DataFile& f = kDataFiles[static_cast<size_t>(i)];
    const std::string saved = q.target_dir + std::string(f.saved);
    if (!DataFound(q, saved)) continue;
    Copy(q, saved, q.target_dir + std::string(f.name), kDataCopyBuffer);
    q.data_restored = true;
    // The saved copy stays until the conversion has brought the data files up to date
    // (EraseSavedCopies): a conversion stopped part-way then starts afresh from it next time,
    // instead of finding the log converted and leaving the other files in the earlier format.
  }
}

}  // namespace

void EraseSavedCopies(qvcopy::QvCopy& q) {
  for (const DataFile& f : kDataFiles) {
    const std::string saved = q.target_dir + std::string(f.saved);
    // A saved copy left behind would be put back over the data files by a later installation,
    // even by one that is to overwrite them: it must go, or the run stops.
    if (DataFound(q, saved) && qvcopy::EraseWithinServices(q, saved) != 0) StopAfterFileFailure(q);
  }
}

std::string AsideName(const std::string& path) {
  return WithExtension(path, "$$O");
}

// The installation replaces only what a create would, and reports the refusal a create meets:
// a read-only file is how a DOS user says "keep this".
bool OldFileToReplace(qvcopy::QvCopy& q, const std::string& path) {
  const int16_t attributes = services::FileAttributes(q.dos, path);
  if (services::DosFailed(q.dos) || attributes < 0) return false;
  if (uint16_t refusal = services::CreateRefusal(static_cast<uint16_t>(attributes)))
    services::SetErrorFromDos(q.dos, refusal);
  return !services::DosFailed(q.dos);
}

void PutInPlace(qvcopy::QvCopy& q, const std::string& partial, const std::string& to, OldFile old) {
  const std::string aside = AsideName(to);
  bool stepped_aside = false;
  if (!services::DosFailed(q.dos) && old == OldFile::kReplace && OldFileToReplace(q, to)) {
    services::RenameFile(q.dos, to, aside);
    stepped_aside = !services::DosFailed(q.dos);
  }
  if (!services::DosFailed(q.dos)) services::RenameFile(q.dos, partial, to);
  if (!services::DosFailed(q.dos)) {
    // The new file is in place. An old one that will not go is erased by the next run.
    if (stepped_aside && qvcopy::EraseWithinServices(q, aside) != 0) StopAfterFileFailure(q);
    return;
  }
  const uint16_t error = services::DosErrorCode(q.dos);
  if (stepped_aside) services::RenameFile(q.dos, aside, to);
  qvcopy::EraseWithinServices(q, partial);
  services::SetDosError(q.dos, error);
  StopAfterFileFailure(q);
}

void StopAfterFileFailure(qvcopy::QvCopy& q) {
  const std::string reason = services::DosErrorText(q.dos, services::DosErrorCode(q.dos));
  ui::ErrorReport(q.ui, reason, "Unable to continue.  Please correct the problem",
                  "and re-run INSTALL.");
  ui::SetConsoleColour(q.ui, 7, 0);
  ui::ShowCursor(q.ui);
  ui::ExitWithMessage(q.ui, {}, ui::kCancelExitCode);
}

void WaitKeyOrQuit(qvcopy::QvCopy& q) {
  q.ui.last_key = ui::WaitKey(q.ui);
  if (q.ui.last_key == ui::kKeyEsc) ui::CancelExit(q.ui, true);
}

void CopyProgramFiles(qvcopy::QvCopy& q) {
  ChooseSourceDrive(q);
  WaitForProgramDisk(q);
  // Before anything is saved: a conversion stopped between deleting a data file and renaming
  // its new content leaves that file missing, and its content only in a temporary file.
  // Inside the services' frame, so that a faulty drive answers with an error, not DOS's prompt.
  TakeUpFilesLeftAside(q);
  services::RunService(q.dos, [&q] {
    convert::RunTimeFileCalls files(q.ctx.machine);
    convert::ClearStoppedConversion(files, q.target_dir);
  });
  if (!q.overwrite_data) SaveDataFiles(q);
  DeleteOldReadMeFiles(q);
  CopyFileList(q);
  RestoreDataFiles(q);
}

}  // namespace install
