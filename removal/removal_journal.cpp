#include "removal/removal_journal.h"

#include <string>

#include "qvcopy/shared/autoexec_names.h"
#include "qvcopy/shared/service_erase.h"
#include "removal/target_path.h"
#include "services/error_state.h"
#include "services/file_services.h"
#include "services/strrest.h"
#include "services/text_files.h"

namespace removal {

namespace {

using qvcopy::Presence;
using qvcopy::RemovalStage;

// The longest directory the directory field takes.
constexpr size_t kLongestDir = 65;

std::string_view NameOf(RemovalStage stage) {
  return stage == RemovalStage::kHandOff ? kHandOffJournal : kErasingJournal;
}

char Upper(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

std::string UpperCase(std::string_view text) {
  std::string upper(text);
  for (char& c : upper) c = Upper(c);
  return upper;
}

// A directory as the removal names one: a drive letter, ":\" and a path that fits the field.
bool IsDirectory(std::string_view dir) {
  return dir.size() >= 3 && dir.size() <= kLongestDir && Upper(dir[0]) >= 'A' &&
         Upper(dir[0]) <= 'Z' && dir.substr(1, 2) == ":\\";
}

// The directory a journal of `bytes` bytes names: its one line, which must end with CR LF (a
// journal cut short names nothing).
std::string ReadDirectory(qvcopy::QvCopy& q, std::string_view name, uint32_t bytes) {
  if (bytes < 5 || bytes > kLongestDir + 2) return {};
  const uint16_t count = services::LoadTextFile(q.dos, name);
  if (services::DosFailed(q.dos) || count != 1) return {};
  services::LineArray lines(2);
  services::TakeLines(q.dos, lines);
  if (services::DosFailed(q.dos) || lines[1].size() + 2 != bytes || !IsDirectory(lines[1]))
    return {};
  return lines[1];
}

void ReadJournal(qvcopy::QvCopy& q) {
  for (RemovalStage stage : {RemovalStage::kHandOff, RemovalStage::kErasing}) {
    if (Presence(q, NameOf(stage)) != -1) continue;
    q.journal_stage = stage;
    q.journal_dir = ReadDirectory(q, NameOf(stage), services::FoundFileSize(q.dos));
    return;
  }
}

bool MoveJournal(qvcopy::QvCopy& q, RemovalStage to) {
  services::RenameFile(q.dos, NameOf(q.journal_stage), NameOf(to));
  if (services::DosFailed(q.dos)) return false;
  q.journal_stage = to;
  return true;
}

}  // namespace

void TakeUpStoppedRemoval(qvcopy::QvCopy& q) {
  ReadJournal(q);
  // The restore steps the backup to C:\AUTOEXEC.$QR and erases AUTOEXEC.BAT before it renames
  // the backup into place; stopped in between, the repair completes it, and that settles the
  // step of the removal that began it.
  const bool restore_begun = q.journal_stage == RemovalStage::kErasing &&
                             Presence(q, qvcopy::kReturningBackup) == -1 &&
                             Presence(q, qvcopy::kAutoexec) == 0;
  qvcopy::RepairStoppedAutoexec(q);
  if (restore_begun && Presence(q, qvcopy::kAutoexec) == -1 &&
      Presence(q, qvcopy::kAutoexecBackup) == 0) {
    MoveJournal(q, RemovalStage::kHandOff);
  }
}

std::string StoppedRemovalOn(qvcopy::QvCopy& q, char drive) {
  if (q.journal_dir.empty() || Upper(q.journal_dir[0]) != Upper(drive)) return {};
  if (Presence(q, PathInDir(q.journal_dir, "QVMAIN.EXE")) != 0) return {};
  return q.journal_dir;
}

bool JournalNames(const qvcopy::QvCopy& q, std::string_view dir) {
  return !q.journal_dir.empty() && UpperCase(dir) == UpperCase(q.journal_dir);
}

void BeginJournal(qvcopy::QvCopy& q) {
  if (q.finishes_stopped_removal) return;
  // A journal that stays names another removal, or this directory at a later stage than its
  // files show: no journal at all is the safer record.
  if (!EndJournal(q)) return;
  q.journal_dir = UpperCase(q.target_dir);
  services::LineArray lines = {"", q.journal_dir};
  services::SaveTextFile(q.dos, kErasingJournal, lines);
  if (services::DosFailed(q.dos)) {
    qvcopy::EraseWithinServices(q, kErasingJournal);
    return;
  }
  q.journal_stage = RemovalStage::kErasing;
}

void AutoexecSettled(qvcopy::QvCopy& q) {
  if (q.journal_stage == RemovalStage::kErasing) MoveJournal(q, RemovalStage::kHandOff);
}

void AutoexecNotSettled(qvcopy::QvCopy& q) {
  if (q.journal_stage == RemovalStage::kHandOff) MoveJournal(q, RemovalStage::kErasing);
}

bool AutoexecSettledBefore(const qvcopy::QvCopy& q) {
  return q.finishes_stopped_removal && q.journal_stage == RemovalStage::kHandOff;
}

bool EndJournal(qvcopy::QvCopy& q) {
  if (q.journal_stage == RemovalStage::kNone) return true;
  const bool erased = qvcopy::EraseWithinServices(q, NameOf(q.journal_stage)) == 0;
  q.journal_stage = RemovalStage::kNone;
  return erased;
}

}  // namespace removal
