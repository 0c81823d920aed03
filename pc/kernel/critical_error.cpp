#include <string>

#include "pc/kernel/kernel.h"
#include "pc/machine.h"

// The kernel's part in critical errors: INT 24h raised through the vector table, its answer
// obeyed, and DOS's own handler with its prompt.

namespace pc {

CriticalAnswer Kernel::RaiseCriticalError(const CriticalError& e) {
  const char drive = static_cast<char>('A' + e.drive);
  if (critical_depth_ > 0) {
    // DOS fails a critical error that happens inside a critical-error handler without asking.
    m_.log().Add(CriticalErrorAnswered{drive, e.code, "fail", true});
    return CriticalAnswer::kFail;
  }
  SetExtendedError(e.extended != 0 ? e.extended
                                   : static_cast<uint16_t>(dos_error::kFirstDeviceError + e.code));
  Regs r;
  uint8_t ah = static_cast<uint8_t>((e.character_device ? 0x80 : 0) | (e.allow_ignore ? 0x20 : 0) |
                                    (e.allow_retry ? 0x10 : 0) | (e.allow_fail ? 0x08 : 0) |
                                    ((e.area & 3) << 1) | (e.write ? 1 : 0));
  r.set_ah(ah);
  r.set_al(e.drive);
  r.di = e.code;
  ++critical_depth_;
  struct Depth {
    int& d;
    ~Depth() { --d; }
  } depth{critical_depth_};
  m_.Int(0x24, r);
  uint8_t al = r.al();
  CriticalAnswer answer;
  switch (al) {
    case 0:
      answer = e.allow_ignore ? CriticalAnswer::kIgnore : CriticalAnswer::kFail;
      break;
    case 1:
      answer = e.allow_retry ? CriticalAnswer::kRetry : CriticalAnswer::kFail;
      break;
    case 3:
      answer = e.allow_fail ? CriticalAnswer::kFail : CriticalAnswer::kAbort;
      break;
    default:
      answer = CriticalAnswer::kAbort;
      break;
  }
  constexpr const char* kNames[] = {"ignore", "retry", "abort", "fail"};
  m_.log().Add(CriticalErrorAnswered{drive, e.code, kNames[static_cast<int>(answer)], false});
  if (answer == CriticalAnswer::kAbort && ending_process_) {
    // The program is already ending (DOS is closing its files): there is nothing left to
    // abort, so the call fails.
    m_.log().Add(AbortTakenAsFail{drive});
    answer = CriticalAnswer::kFail;
  }
  if (answer == CriticalAnswer::kFail) SetExtendedError(dos_error::kFailOnInt24);
  if (answer == CriticalAnswer::kAbort) Terminate(0, 2);
  return answer;
}

// The kernel's own INT 24h handler: DOS's prompt on the console, answered from the keyboard.
void Kernel::DefaultCriticalHandler(Regs& r) {
  constexpr const char* kTexts[] = {
      "Write protect",   "Bad unit",   "Not ready",      "Bad command",      "Data",
      "Bad call format", "Seek",       "Non-DOS disk",   "Sector not found", "No paper",
      "Write fault",     "Read fault", "General failure"};
  uint8_t code = static_cast<uint8_t>(r.di);
  std::string msg = "\r\n";
  msg += code < 13 ? kTexts[code] : "General failure";
  bool write = (r.ah() & 1) != 0;
  if ((r.ah() & 0x80) == 0) {
    msg += write ? " error writing drive " : " error reading drive ";
    msg.push_back(static_cast<char>('A' + r.al()));
  } else {
    msg += write ? " error writing device" : " error reading device";
  }
  bool ignore = (r.ah() & 0x20) != 0, retry = (r.ah() & 0x10) != 0, fail = (r.ah() & 0x08) != 0;
  msg += "\r\nAbort";
  if (retry) msg += ", Retry";
  if (ignore) msg += ", Ignore";
  if (fail) msg += ", Fail";
  msg += "?";
  WriteConsole(msg);
  for (;;) {
    uint8_t c = ReadConsoleKey(false);
    c = static_cast<uint8_t>(c >= 'a' && c <= 'z' ? c - 32 : c);
    uint8_t answer = 0xFF;
    if (c == 'A') answer = 2;
    if (c == 'R' && retry) answer = 1;
    if (c == 'I' && ignore) answer = 0;
    if (c == 'F' && fail) answer = 3;
    if (answer != 0xFF) {
      std::string echo(1, static_cast<char>(c));
      WriteConsole(echo + "\r\n");
      r.set_al(answer);
      return;
    }
  }
}

}  // namespace pc
