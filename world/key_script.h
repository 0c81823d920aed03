// Key scripts: the keys a headless run types, and the things it does between keys.
//
// A script is tokens separated by white space. A token that starts with # starts a comment that
// runs to the end of the line (inside a token, # is an ordinary character).
//   "text"        types each character; \" and \\ are the only escapes; the string ends on its
//                 line and is followed by a blank or the end of the line
//   x             a token of one character types that character
// A script is UTF-8 (a byte order mark at its start is skipped): a character outside ASCII types
// its code page 437 byte, as the terminal does.
//   Enter, Alt+C  key names in any case, and Key+XXXX for a raw key word (see pc::KeyForName)
//   !ahead KEY    KEY (a name, one character, or a string whose characters all go) typed ahead
//   !insert L: PATH, !eject L:   change the medium of a floppy drive
//   !dump NAME    write NAME.screen and NAME.attrs when the program next waits for a key
// A directive's arguments are on the directive's own line; PATH and NAME may be quoted strings.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace world {

struct ScriptStep {
  enum class Kind { kKey, kAhead, kInsert, kEject, kDump };
  Kind kind = Kind::kKey;
  uint16_t key = 0;  // kKey, kAhead: the BIOS key word
  char drive = 0;    // kInsert, kEject: upper-case drive letter
  std::string arg;   // kInsert: host path; kDump: NAME
  int line = 0;      // line of the script the step comes from, counted from 1
};

// On success `error` is empty. Otherwise it names the line and the bad token, and `steps` is
// empty: a script that does not parse is not run in part.
struct KeyScriptResult {
  std::vector<ScriptStep> steps;
  std::string error;
};

KeyScriptResult ParseKeyScript(std::string_view text);

}  // namespace world
