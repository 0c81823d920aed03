// The keyboard of the web page: keys the person types, and a key script played first.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "pc/keyboard.h"
#include "world/key_script_writer.h"
#include "world/script_key_source.h"

namespace web {

// Thrown when the page stops the run. Not derived from std::exception: no program code catches
// it; like pc::KeysRanOut it ends the whole run.
struct RunStopped {};

// Keys reach the program as on a PC: typed while it waits, it gets them at once; typed while it
// works (the page only runs between two of its slices), they go into the BIOS buffer when the
// slice ends or the program looks at the keyboard, 15 at most, and one more is lost with the
// keyboard's beep. A played
// key script comes first; when it has no keys left, the typed keys go on.
class PageKeySource : public pc::KeySource {
 public:
  struct Hooks {
    // The program waits for a key and none is there: give the page its turn until a key is
    // typed or the run is stopped.
    std::function<void()> suspend;
    // The program waits for a key on this screen (the screen may have changed).
    std::function<void()> waiting;
    // A typed-ahead key found the BIOS buffer full.
    std::function<void()> buffer_full;
  };

  PageKeySource(Hooks hooks, std::shared_ptr<world::ScriptKeySource> script)
      : hooks_(std::move(hooks)), script_(std::move(script)) {}

  // A key from the page.
  void Type(uint16_t key) { typed_.push_back(key); }
  // Ends the run at the program's next look at the keyboard, or at once when it waits.
  void Stop() { stopped_ = true; }
  bool stopped() const { return stopped_; }
  // Records what the typed keys do (not those of the played script).
  void Record(world::KeyScriptWriter* writer) { writer_ = writer; }
  // The line that tells what the waiting screen shows, for the recording.
  void SetTellingLine(std::function<std::string()> line) { telling_line_ = std::move(line); }

  // Keys typed while the program works go into the BIOS buffer as the keyboard interrupt puts
  // them there, whether the program looks or not (none while a script plays).
  void TypeAhead(pc::KeyboardBios& kb) {
    if (!script_) Deliver(kb);
  }

  void Poll(pc::KeyboardBios& kb) override;
  uint16_t WaitForKey(pc::KeyboardBios& kb) override;

  // A failed media change of the played script.
  std::string script_error() const { return script_ ? script_->error() : std::string(); }
  bool playing() const { return script_ != nullptr; }

 private:
  void Deliver(pc::KeyboardBios& kb);

  Hooks hooks_;
  std::shared_ptr<world::ScriptKeySource> script_;  // null once it has no keys left
  std::deque<uint16_t> typed_;
  bool stopped_ = false;
  world::KeyScriptWriter* writer_ = nullptr;
  std::function<std::string()> telling_line_;
};

}  // namespace web
