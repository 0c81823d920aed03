// Writes a key script: what a person did at the terminal, as `--keys` replays it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace world {

class KeyScriptWriter {
 public:
  explicit KeyScriptWriter(std::string_view heading);

  // The program waits for a key on a screen whose line `line` tells what it shows; a comment is
  // written when it differs from the last one.
  void Waiting(std::string_view line);
  // A key the program got: when it asked (`ahead` false) or typed ahead into the BIOS buffer.
  void Key(uint16_t key, bool ahead);
  // A floppy disk was put in (empty path: taken out).
  void MediumChanged(char drive, std::string_view host_path);

  // The script so far.
  std::string Text() const;

 private:
  void Token(const std::string& token);
  void EndLine();
  void FlushString();

  std::string text_;
  std::string line_;    // tokens of the line being written
  std::string string_;  // characters waiting to go out as one quoted string
  std::string last_waiting_;
  bool waited_ = false;
};

// The key script token that types `key`: its name ("Enter", "Alt+C"), a one-character string
// ("\"x\""), or for a key with neither its raw word ("Key+0082").
std::string KeyToken(uint16_t key);

}  // namespace world
