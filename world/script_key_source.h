#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "pc/keyboard.h"
#include "world/key_script.h"

namespace world {

// Feeds a parsed key script to the BIOS keyboard.
//
// Keys are delivered one at a time when the program waits for a key. `!ahead` keys go into the
// BIOS buffer as soon as the program next looks at the keyboard, so a flush finds them.
// `!insert` and `!eject` happen before the next key is delivered; `!dump` when the program next
// waits, before that key is delivered.
class ScriptKeySource : public pc::KeySource {
 public:
  struct Actions {
    std::function<void(const std::string& name)> dump;
    // Returns an error message, empty on success.
    std::function<std::string(char drive, const std::string& host_path)> insert;
    std::function<std::string(char drive)> eject;
  };

  ScriptKeySource(std::vector<ScriptStep> steps, Actions actions)
      : steps_(std::move(steps)), actions_(std::move(actions)) {}

  void Poll(pc::KeyboardBios& kb) override;
  uint16_t WaitForKey(pc::KeyboardBios& kb) override;

  // The first failed media change, if any: "line N: " and why.
  const std::string& error() const { return error_; }
  size_t remaining() const { return steps_.size() - next_; }

 private:
  bool DoMediaStep(const ScriptStep& s);

  std::vector<ScriptStep> steps_;
  size_t next_ = 0;
  Actions actions_;
  std::string error_;
};

}  // namespace world
