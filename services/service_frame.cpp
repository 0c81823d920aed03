/*
 * Carries a critical error from inside DOS to the exit path of the running service. ServiceEnter
 * points INT 24h at CriticalErrorHandler, which only records the number and a flag and lets DOS
 * finish; CallDos finds the flag once DOS has returned and throws from there, so no exception has
 * to cross DOS. resume_frames counts nested services, and only the outermost one swaps the vector.
 */
#include "services/service_frame.h"

#include <algorithm>

#include "pc/dos_call.h"
#include "services/error_state.h"

namespace services {

namespace {

constexpr uint8_t kCriticalVector = 0x24;
constexpr uint8_t kAnswerIgnore = 0;

pc::FarPtr CriticalHandlerAddress(Services& s) {
  // Registered once and then reused. The handler keeps a reference to s, so s must stay in place
  // as long as the handler can be called.
  if (!s.critical_handler) {
    s.critical_handler = s.machine.RegisterHandler(
        [&s](pc::Regs& r) { CriticalErrorHandler(s, r); }, s.psp, "QVCOPY critical-error handler");
  }
  return *s.critical_handler;
}

}  // namespace

void ServiceEnter(Services& s) {
  // A nested service must not save the vector again: it would store our own handler as the
  // previous one.
  if (s.resume_frames++ == 0) {
    pc::Regs saved = pc::DosCall(s.machine, {.ax = 0x3500 | kCriticalVector});
    s.saved_int24 = {saved.es, saved.bx};
    pc::FarPtr mine = CriticalHandlerAddress(s);
    pc::DosCall(s.machine, {.ax = 0x2500 | kCriticalVector, .dx = mine.off, .ds = mine.seg});
  }
  s.dos_major = pc::DosCall(s.machine, {.ax = 0x3000}).al();
  s.service_error = kNoError;
  s.critical_error = false;
}

void ServiceLeave(Services& s) {
  if (s.resume_frames > 0 && --s.resume_frames == 0) {
    pc::DosCall(s.machine,
                {.ax = 0x2500 | kCriticalVector, .dx = s.saved_int24.off, .ds = s.saved_int24.seg});
  }
}

void CallDos(Services& s, pc::Regs& r) {
  r = pc::DosCall(s.machine, r);
  if (!s.critical_error) return;
  // Cleared before the throw; otherwise the first DOS call of the exit path would throw again.
  s.critical_error = false;
  if (s.resume_frames > 0) throw frame_internal::ResumeAtExitPath{};
  r.set_carry(true);
}

void CriticalErrorHandler(Services& s, pc::Regs& r) {
  s.machine.Sti();
  uint16_t number = ErrorNumberForDeviceCode(r.di & 0xFF);
  if (s.dos_major >= 3) {
    // 59h is one of the few calls DOS allows inside the handler; it changes only the registers
    // of this request, never those DOS passed in r.
    uint16_t extended = pc::DosCall(s.machine, {.ax = 0x5900, .bx = 0}).ax;
    if (extended == kExtendedSharingViolation) number = 86;
    if (extended == kExtendedLockViolation) number = 85;
  }
  s.service_error = number;
  s.critical_error = true;
  r.set_al(kAnswerIgnore);
}

uint16_t ToAsciiz(std::string_view name, uint8_t* buffer) {
  // With 64 characters the NUL lands at index 64, hence the 65 bytes.
  if (name.empty() || name.size() > 64) return kCodeBadFilename;
  std::copy(name.begin(), name.end(), buffer);
  buffer[name.size()] = 0;
  return 0;
}

uint16_t ToAsciiz(Services& s, std::string_view name) {
  return ToAsciiz(name, s.work_buffer.data());
}

uint16_t CreateRefusal(uint16_t attributes) {
  constexpr uint16_t kReadOnly = 0x01;
  // Hidden, system, volume label, directory.
  constexpr uint16_t kNotReplaced = 0x1E;
  // Read-only is tested first: attributes 0x03 give 32, not 5.
  if ((attributes & kReadOnly) != 0) return kCodeReadOnlyConflict;
  if ((attributes & kNotReplaced) != 0) return kCodeAccessDenied;
  return kNoError;
}

uint16_t RefineCreateDenied(Services& s, uint16_t code, uint8_t* asciiz) {
  if (code != kCodeAccessDenied) return code;
  pc::Regs r{.ax = 0x4300, .dx = 0, .ds_host = asciiz};
  CallDos(s, r);
  // No entry holds the name, so the create was denied for lack of room.
  if (r.carry()) return kCodeDirectoryFull;
  const uint16_t refusal = CreateRefusal(r.cx);
  return refusal != kNoError ? refusal : kCodeAccessDenied;
}

uint16_t RefineSharingDenied(Services& s, uint16_t code) {
  if (code != kCodeAccessDenied || s.dos_major < 3) return code;
  pc::Regs r{.ax = 0x5900, .bx = 0};
  // Must directly follow the failed open, as 59h reports on the latest failed call.
  CallDos(s, r);
  if (r.ax == kExtendedSharingViolation) return kCodeSharingConflict;
  if (r.ax == kExtendedLockViolation) return kCodeLockingConflict;
  return kCodeAccessDenied;
}

}  // namespace services
