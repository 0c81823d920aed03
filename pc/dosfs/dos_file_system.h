#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "pc/dos_error.h"
#include "pc/dosfs/directory_searches.h"
#include "pc/dosfs/dos_path.h"
#include "pc/dosfs/find_record.h"
#include "pc/drives/drive.h"
#include "pc/kernel/kernel.h"

namespace pc {

class DosFile;

// How the file system reaches INT 24h: the kernel raises it through the vector table and
// returns ignore, retry or fail; an abort ends the program and does not return.
class CriticalErrorRaiser {
 public:
  virtual ~CriticalErrorRaiser() = default;
  virtual CriticalAnswer Raise(const CriticalError& error) = 0;
};

struct DiskSpace {
  uint16_t sectors_per_cluster = 0;
  uint16_t free_clusters = 0;
  uint16_t bytes_per_sector = 0;
  uint16_t total_clusters = 0;
};

// What open and create produce: a file, or one of the character devices.
struct OpenTarget {
  std::shared_ptr<DosFile> file;  // null for a device
  std::optional<DosDevice> device;
};

// DOS's drives and files as the INT 21h functions see them (dos_file_system.cpp; find first and
// next in dos_find.cpp, the checks a call passes in dos_checks.cpp): the current drive, each
// drive's current directory, path canonicalisation, the directory and file functions with their DOS
// 3.3 errors, find first and next, sharing between open files, and critical errors for empty
// drives, write-protected media and injected device faults.
//
// Results carry the true error (DosStatus); the register layer narrows it per function.
// Critical errors go through the raiser and are retried, ignored or failed as the handler
// answers. Files are shared as with SHARE loaded.
//
// Open files refer back to this object and must not outlive it (the kernel's file table is
// destroyed before its file system).
class DosFileSystem {
 public:
  using Clock = std::function<DosStamp()>;
  // Where the file system's notices for the run's log go ("media C: ...").
  using Notice = std::function<void(const std::string&)>;

  DosFileSystem(DriveTable& drives, CriticalErrorRaiser& raiser, Clock clock, Notice notice = {});
  DosFileSystem(const DosFileSystem&) = delete;
  DosFileSystem& operator=(const DosFileSystem&) = delete;
  ~DosFileSystem();

  DriveTable& drives() { return drives_; }

  // 0Eh: the current drive becomes `drive` (0 = A) if there is such a drive; the number of
  // drive letters comes back either way.
  uint8_t SelectDisk(uint8_t drive);
  // 19h.
  uint8_t current_drive() const { return current_drive_; }
  // 47h, drive 0 = the current one, 1 = A: "QVMAIN\SUB", empty for the root. Checks the
  // medium as DOS does, so an empty floppy drive raises INT 24h.
  DosResult<std::string> CurrentDirectory(uint8_t drive_number);
  // The current directory of a drive (0 = A) as text, without touching the medium.
  std::optional<std::string> CurrentDirectoryText(uint8_t drive) const;
  // 36h, drive 0 = the current one.
  DosResult<DiskSpace> FreeSpace(uint8_t drive_number);

  DosStatus MakeDirectory(std::string_view path);
  DosStatus RemoveDirectory(std::string_view path);
  DosStatus ChangeDirectory(std::string_view path);
  DosResult<OpenTarget> Create(std::string_view path, uint16_t attributes);
  DosResult<OpenTarget> Open(std::string_view path, uint8_t mode);
  DosStatus Delete(std::string_view path);
  DosStatus Rename(std::string_view from, std::string_view to);
  DosResult<uint16_t> GetAttributes(std::string_view path);
  DosStatus SetAttributes(std::string_view path, uint16_t attributes);
  // The DTA must hold at least kFindRecordBytes bytes. Only the low byte of the mask counts.
  DosStatus FindFirst(std::string_view pattern, uint8_t mask, std::span<uint8_t> dta);
  DosStatus FindNext(std::span<uint8_t> dta);

  // For open files and the register layer.
  DosStamp Now() const { return clock_(); }
  // Raises the critical error that `problem` names for as long as it names one and the
  // handler answers retry. `problem(attempt)` gives the device error code of what is wrong
  // now (attempt 0 first), nullopt once the operation can go ahead. Returns ok when it can
  // (after retries, or ignored: then *ignored is set), or CriticalFail(step_error).
  template <typename Problem>
  DosStatus Critical(CriticalError error, uint16_t step_error, Problem&& problem,
                     bool* ignored = nullptr) {
    for (int attempt = 0;; ++attempt) {
      const std::optional<uint8_t> code = problem(attempt);
      if (!code) return DosStatus::Ok();
      if (std::optional<DosStatus> answered = Answer(error, *code, step_error, ignored)) {
        return *answered;
      }
    }
  }
  // A call of this kind reaches a drive: counted for its fault rules, which may take the
  // medium out now. Returns the call's number among the drive's calls of its kind.
  uint32_t CountCall(uint8_t drive, FaultCall call);
  // The medium in a drive, raising "not ready" while a floppy drive is empty; its media check
  // is made, for a call that `changes` the disk or one that only reads it.
  DosResult<std::shared_ptr<Medium>> MediumFor(uint8_t drive, uint16_t step_error,
                                               bool changes = false);
  // The media check of the medium in the drive, before a call uses it (a disk another program
  // changed is read afresh); what it found goes to the log.
  void MediaCheck(uint8_t drive, bool changes);

  void Register(DosFile* file);
  void Unregister(DosFile* file);

 private:
  const DosPath* CurrentDirectoryOf(uint8_t drive);
  PathParse Canonicalise(std::string_view text);
  // The critical error raised for a problem of code `code` and answered: nullopt for retry.
  std::optional<DosStatus> Answer(CriticalError& error, uint8_t code, uint16_t step_error,
                                  bool* ignored);
  // What a call on one named entry answers for a name it cannot take: a path that does not
  // canonicalise (0: the parser's own error), wildcards in the last name (0: taken), a character
  // device's name (0: the device comes back, with no medium).
  struct PathRules {
    uint16_t bad_path = 0;
    uint16_t wildcards = 0;
    uint16_t device = 0;
    bool changes = false;  // the call writes to the disk
  };
  struct Located {
    CanonicalPath path;
    std::shared_ptr<Medium> medium;      // the medium now in the drive; null for a device
    const FaultRule* sharing = nullptr;  // an injected sharing or lock violation for the name
  };
  // The first step of the calls on one named entry: the path canonicalised and held to the
  // call's rules, then the call's own check (refusals that come before the disk is read), then
  // the call counted on its drive, the medium of the drive (raising "not ready" while a floppy
  // drive is empty) and, for a name below the root, the drive's fault rules for the call and
  // the name.
  DosResult<Located> Locate(std::string_view text, FaultCall call, PathRules rules,
                            const std::function<DosStatus(const CanonicalPath&)>& check = {});
  uint8_t DriveOf(uint8_t drive_number) const;
  // "Write protect" on the drive while its medium is write-protected; area 2 is the root
  // directory, 3 a subdirectory or data.
  DosStatus CheckWritable(uint8_t drive, uint8_t area, uint16_t step_error);
  DosStatus NamedFault(uint8_t drive, FaultCall call, const DosName& name,
                       const FaultRule** sharing = nullptr);
  DosStatus CheckShared(const CanonicalPath& path, uint8_t mode, bool read_only,
                        const FaultRule* injected);
  // True when path is its drive's current directory or lies above it.
  bool HoldsCurrentDirectory(const CanonicalPath& path);
  void DetachOpenFiles(const CanonicalPath& path);
  // A refusal of the medium after DOS's own checks passed: a write-protected or failing host
  // becomes a critical error, anything else its DOS error.
  DosStatus MediumFailure(uint8_t drive, MediumStatus status, uint8_t area);
  // The last step of the calls that change a directory's entries: "write protect" raised while
  // the medium is, then the change made on the medium now in the drive, a refusal of it taken
  // as MediumFailure does.
  DosStatus ChangeOnMedium(uint8_t drive, const DosPath& directory,
                           const std::function<MediumStatus(Medium&)>& change);
  DosResult<OpenTarget> OpenOnMedium(const CanonicalPath& path, std::shared_ptr<Medium> medium,
                                     std::unique_ptr<MediumFile> file, uint8_t mode, DosStamp stamp,
                                     bool read_only);
  // The next entry from start on that the record's search takes, into the DTA.
  DosStatus WalkListing(FindRecord& record, const std::vector<DirEntry>& entries, size_t start,
                        std::span<uint8_t> dta);

  DriveTable& drives_;
  CriticalErrorRaiser& raiser_;
  Clock clock_;
  Notice notice_;
  uint8_t current_drive_ = 0;
  std::array<DosPath, DriveTable::kDriveCount> cds_;
  std::array<uint32_t, DriveTable::kDriveCount> cds_media_changes_{};
  DirectorySearches searches_;
  std::vector<DosFile*> open_files_;
};

}  // namespace pc
