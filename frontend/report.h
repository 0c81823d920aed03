// The run report that `qvpc run --report FILE` writes: one JSON object on one line.
#pragma once

#include <string>

namespace frontend {

struct RunReport {
  int exit = 0;        // the DOS return code of COMMAND
  std::string ended;   // "exit", "keys-ran-out" or "error"
  int cursor_row = 0;  // counted from 0, as the BIOS keeps it; the report counts from 1
  int cursor_col = 0;  // counted from 0, as the BIOS keeps it; the report counts from 1
  bool cursor_visible = true;
  char drive = 0;     // current drive letter at the end; not a letter: written as null
  std::string dir;    // current directory as DOS holds it ("\\QVMAIN"), code page 437
  std::string error;  // qvpc's own message (UTF-8); written only when not empty
};

// {"exit":0,"ended":"exit","cursor":{"row":1,"column":1,"visible":true},"drive":"C",
//  "dir":"\\QVMAIN"} followed by LF, with "error" last when there is one.
// `dir` is code page 437: bytes 80h-FFh are written as the characters they show, in UTF-8.
// `ended` and `error` are host text: well-formed UTF-8 is kept, any other byte becomes U+FFFD.
// Control bytes become \n, \t, ... or \u00XX escapes in all strings.
std::string ReportJson(const RunReport& report);

}  // namespace frontend
