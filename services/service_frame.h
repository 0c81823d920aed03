#pragma once

// The service frame: every service that touches a disk runs its DOS calls under
// CriticalErrorHandler, which answers DOS's critical errors itself (no abort-retry-fail prompt)
// and leaves the error number in ServiceError; the service then continues at its exit path.

#include <cstdint>
#include <string_view>

#include "pc/regs.h"
#include "services/services_state.h"

namespace services {

namespace frame_internal {
// Thrown by CallDos after a critical error to reach the running service's exit path; caught
// only by RunService.
struct ResumeAtExitPath {};
}  // namespace frame_internal

// Starts a service: registers the resume point, saves the INT 24h vector and installs
// CriticalErrorHandler (35h, 25h), reads DOS's major version (30h), clears ServiceError and the
// critical-error flag.
void ServiceEnter(Services& s);
// Ends a service: puts the saved INT 24h vector back.
void ServiceLeave(Services& s);

// Issues one INT 21h call with r and returns DOS's registers in r. When a critical error came
// during the call, the result is dropped and the running service continues at its exit path;
// outside a service the call returns with the carry flag set.
void CallDos(Services& s, pc::Regs& r);

// DOS's INT 24h protocol: stores the error number (sharing and lock violations from the extended
// error on DOS 3 and later, others from the device code in DI), sets the critical-error flag and
// answers ignore.
void CriticalErrorHandler(Services& s, pc::Regs& r);

// Runs one service: ServiceEnter, the body, then the exit path, and ServiceLeave. A critical
// error in the body goes straight to the exit path. A critical error in the exit path enters it
// once more from its start; an exit path must therefore mark each step done before the DOS call
// that does it, so that it makes progress and nothing is done twice.
template <typename Body, typename ExitPath>
void RunService(Services& s, Body&& body, ExitPath&& exit_path) {
  ServiceEnter(s);
  try {
    body();
  } catch (const frame_internal::ResumeAtExitPath&) {
  }
  for (;;) {
    try {
      exit_path();
      break;
    } catch (const frame_internal::ResumeAtExitPath&) {
    }
  }
  ServiceLeave(s);
}

template <typename Body>
void RunService(Services& s, Body&& body) {
  RunService(s, body, [] {});
}

// Copies a name of 1 to 64 characters into buffer as a NUL-terminated string. Returns 0, or the
// internal code 19 (bad filename) for an empty or longer name, leaving the buffer unchanged.
// buffer must hold at least 65 bytes.
uint16_t ToAsciiz(std::string_view name, uint8_t* buffer);
// The same into WorkBuffer.
uint16_t ToAsciiz(Services& s, std::string_view name);

// The refusal DOS's create (3Ch) meets over an entry that carries these attributes: 32 (a
// read-only entry is in the way) or 5 (a hidden, system, label or directory entry); 0 for an
// entry the create replaces.
uint16_t CreateRefusal(uint16_t attributes);

// After a failed create of a file or directory named by the NUL-terminated asciiz: turns DOS's
// access-denied code 5 into 22 (no such entry: the directory has no room), 32 (a read-only
// entry is in the way) or leaves 5. Other codes pass unchanged.
uint16_t RefineCreateDenied(Services& s, uint16_t code, uint8_t* asciiz);
// After a failed open: turns 5 into 31 (sharing violation) or 30 (lock violation) by DOS's
// extended error on DOS 3 and later. Other codes pass unchanged.
uint16_t RefineSharingDenied(Services& s, uint16_t code);

}  // namespace services
