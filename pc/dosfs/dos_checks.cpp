/*
 * Turns the state of a drive, injected fault rules, share conflicts and medium results into the
 * status a DOS call returns. A problem ends either as a plain DOS error or as a critical error put
 * to the handler, whose reply Answer translates. The checks hand Critical a small function that
 * yields a device error code, or nothing when the step may go on. ChangeOnMedium shows the order
 * for a write: check the drive, make the change, then map its result.
 */
#include "pc/dosfs/dos_checks.h"

#include "pc/dosfs/dos_file.h"
#include "pc/dosfs/dos_file_system.h"
#include "pc/dosfs/share_modes.h"

namespace pc {

namespace {

DosStatus Error(uint16_t code) {
  return DosStatus::Error(code);
}

}  // namespace

CriticalError DiskError(uint8_t drive, bool write, uint8_t area, bool allow_ignore) {
  CriticalError e;
  e.drive = drive;
  e.write = write;
  e.area = area;
  e.allow_ignore = allow_ignore;
  e.allow_retry = true;
  e.allow_fail = true;
  return e;
}

// Both kinds of full report the same error. Write protection and I/O errors would fall to access
// denied here, but MediumFailure takes them out first to raise them as critical errors.
DosStatus FromMedium(MediumStatus status) {
  switch (status) {
    case MediumStatus::kOk:
      return DosStatus::Ok();
    case MediumStatus::kNotFound:
      return DosStatus::Error(dos_error::kFileNotFound);
    case MediumStatus::kPathNotFound:
      return DosStatus::Error(dos_error::kPathNotFound);
    case MediumStatus::kDirectoryFull:
    case MediumStatus::kDiskFull:
      return DosStatus::Error(dos_error::kCannotMake);
    default:
      return DosStatus::Error(dos_error::kAccessDenied);
  }
}

// An empty result means the step is to be tried again; a status is final. Both code fields are set
// afresh on each call, so an error object raised twice carries nothing over from the first time.
std::optional<DosStatus> DosFileSystem::Answer(CriticalError& error, uint8_t code,
                                               uint16_t step_error, bool* ignored) {
  // Codes above general failure reach the handler as general failure, the true reason
  // (sharing, lock, disk change) only through 59h, as MS-DOS 4 passes them.
  error.extended = 0;
  error.code = code;
  if (code > device_error::kGeneralFailure) {
    error.extended = static_cast<uint16_t>(dos_error::kFirstDeviceError + code);
    error.code = device_error::kGeneralFailure;
  }
  const CriticalAnswer answer = raiser_.Raise(error);
  if (answer == CriticalAnswer::kRetry && error.allow_retry) return std::nullopt;
  // An ignored error returns Ok just like success, so only the flag tells the caller that the step
  // did not really happen.
  if (answer == CriticalAnswer::kIgnore && error.allow_ignore) {
    if (ignored != nullptr) *ignored = true;
    return DosStatus::Ok();
  }
  // A retry or ignore that was not allowed ends here too, as a failure with the step's own error.
  return DosStatus::CriticalFail(step_error);
}

// The drive must exist. Its state is read inside the function, not before it, so a disk put in or
// a protection lifted in the meantime is seen. A missing disk is reported ahead of write
// protection.
DosStatus DosFileSystem::CheckWritable(uint8_t drive, uint8_t area, uint16_t step_error) {
  Drive* d = drives_.Find(drive);
  return Critical(DiskError(drive, true, area, false), step_error,
                  [d](int) -> std::optional<uint8_t> {
                    if (!d->medium()) return device_error::kNotReady;
                    if (d->write_protected()) return device_error::kWriteProtect;
                    return std::nullopt;
                  });
}

DosStatus DosFileSystem::NamedFault(uint8_t drive, FaultCall call, const DosName& name,
                                    const FaultRule** sharing) {
  Drive* d = drives_.Find(drive);
  const FaultRule* rule = d->faults().ForCall(call, name);
  if (rule == nullptr) return DosStatus::Ok();
  switch (rule->effect) {
    case FaultEffect::kDosError:
      return Error(rule->code);
    case FaultEffect::kDeviceError: {
      const bool write = call != FaultCall::kOpen && call != FaultCall::kFind &&
                         call != FaultCall::kChdir && call != FaultCall::kAttr;
      // Reading the directory fails: the call reports its path as not found. A rule for one
      // call number hits its first attempt only, so a retry goes through.
      const uint8_t code = rule->code;
      // Attempts count from 0: a rule for a single call gives its code at attempt 0 and nothing at
      // attempt 1, while other rules give it at every attempt.
      const bool once = rule->nth != 0 && !rule->and_later;
      return Critical(DiskError(drive, write, kAreaRoot, false), dos_error::kPathNotFound,
                      [code, once](int attempt) -> std::optional<uint8_t> {
                        if (once && attempt > 0) return std::nullopt;
                        return code;
                      });
    }
    case FaultEffect::kSharing:
    case FaultEffect::kLock:
      // The status stays Ok for these, so the caller has to look at the rule handed back.
      // CheckShared takes such a rule as its injected conflict.
      if (sharing != nullptr) *sharing = rule;
      return DosStatus::Ok();
    case FaultEffect::kDiskFull:
    case FaultEffect::kEject:
      break;
  }
  return DosStatus::Ok();
}

uint32_t DosFileSystem::CountCall(uint8_t drive, FaultCall call) {
  Drive* d = drives_.Find(drive);
  if (d == nullptr) return 0;
  const uint32_t number = d->faults().Count(call);
  // The call is counted before the disk is taken out, so the call that makes an eject due already
  // finds the drive empty.
  if (d->faults().EjectDue()) drives_.TakeOut(drive);
  return number;
}

DosStatus DosFileSystem::CheckShared(const CanonicalPath& path, uint8_t mode, bool read_only,
                                     const FaultRule* injected) {
  const uint8_t access = open_mode::Access(mode);
  const uint8_t sharing = open_mode::Sharing(mode);
  // Run once to choose between a plain and a critical error, then again for each attempt, so a
  // conflicting file closed in between lets the open through. An injected rule gives the same
  // verdict each time, whatever files are open.
  auto verdict = [&]() {
    if (injected != nullptr) {
      return sharing == open_mode::kCompatibility ? ShareVerdict::kCritical : ShareVerdict::kDeny;
    }
    for (const DosFile* file : open_files_) {
      if (file->detached() || file->path().drive != path.drive || file->path().path != path.path) {
        continue;
      }
      ShareVerdict v = CheckSharing(open_mode::Sharing(file->mode()),
                                    open_mode::Access(file->mode()), sharing, access, read_only);
      // The first open file that objects decides; later ones are not asked.
      if (v != ShareVerdict::kAllow) return v;
    }
    return ShareVerdict::kAllow;
  };
  // Only an injected rule can report a lock violation; a conflict with a file that is really open
  // is a sharing violation.
  const bool lock = injected != nullptr && injected->effect == FaultEffect::kLock;
  const uint16_t code = lock ? dos_error::kLockViolation : dos_error::kSharingViolation;
  const uint8_t device = lock ? device_error::kLockViolation : device_error::kSharingViolation;
  const ShareVerdict first = verdict();
  if (first == ShareVerdict::kAllow) return DosStatus::Ok();
  if (first == ShareVerdict::kDeny) return Error(code);
  // Compatibility-mode opens learn of the conflict through INT 24h, with retry and fail.
  return Critical(DiskError(path.drive, access != open_mode::kRead, kAreaData, false), code,
                  [&](int) -> std::optional<uint8_t> {
                    if (verdict() == ShareVerdict::kAllow) return std::nullopt;
                    return device;
                  });
}

DosStatus DosFileSystem::MediumFailure(uint8_t drive, MediumStatus status, uint8_t area) {
  // kOk goes through FromMedium as well and comes back as Ok, so callers can pass in a result
  // without testing it.
  if (status != MediumStatus::kWriteProtected && status != MediumStatus::kIoError) {
    return FromMedium(status);
  }
  // The host refused the write after the checks passed: no retry can help.
  CriticalError error = DiskError(drive, true, area, false);
  error.allow_retry = false;
  const uint8_t code = status == MediumStatus::kWriteProtected ? device_error::kWriteProtect
                                                               : device_error::kGeneralFailure;
  return Critical(error, dos_error::kAccessDenied,
                  [code](int) -> std::optional<uint8_t> { return code; });
}

DosStatus DosFileSystem::ChangeOnMedium(uint8_t drive, const DosPath& directory,
                                        const std::function<MediumStatus(Medium&)>& change) {
  const uint8_t area = DirectoryArea(directory);
  // The change below dereferences the medium, which relies on this check having found one. Ignore
  // is not allowed in it, as that would let an empty drive pass as Ok.
  if (DosStatus s = CheckWritable(drive, area, dos_error::kAccessDenied); !s.ok()) return s;
  return MediumFailure(drive, change(*drives_.Find(drive)->medium()), area);
}

}  // namespace pc
