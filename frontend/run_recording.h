// What `--record` and `--cast` keep of a run: the key script of a terminal run, and the screens
// of any run with their times.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "frontend/screen_cast.h"
#include "frontend/terminal/terminal_key_source.h"
#include "pc/keyboard.h"
#include "world/key_script_writer.h"

namespace frontend {

class RunRecording : public TerminalWatcher {
 public:
  // `now_us`: the time of the recording, from any start (the host's for a terminal run, the PC's
  // clock for a headless one).
  RunRecording(bool keys, bool cast, std::optional<int64_t> unix_time, const std::string& title,
               std::function<int64_t()> now_us);

  void Shown(const ScreenModel& screen) override;
  void Waiting(const ScreenModel& screen) override;
  void Key(uint16_t key, bool ahead) override;
  void MediumChanged(char drive, const std::string& host_path) override;
  // The run is over and `screen` is its last screen.
  void Ended(const ScreenModel& screen);

  // The key script (--record) and the asciicast (--cast).
  std::string KeyScript() const { return keys_ ? keys_->Text() : std::string(); }
  std::string Cast() const { return cast_ ? cast_->Text() : std::string(); }

 private:
  std::optional<world::KeyScriptWriter> keys_;
  std::optional<ScreenCast> cast_;
  std::function<int64_t()> now_us_;
  int64_t start_us_;
};

// A headless run's key source that shows each screen the program waits on to a recording, then
// lets `inner` answer.
class WatchedKeySource : public pc::KeySource {
 public:
  WatchedKeySource(std::shared_ptr<pc::KeySource> inner, pc::Machine& machine,
                   TerminalWatcher& watcher)
      : inner_(std::move(inner)), machine_(machine), watcher_(watcher) {}

  void Poll(pc::KeyboardBios& kb) override { inner_->Poll(kb); }
  uint16_t WaitForKey(pc::KeyboardBios& kb) override;

 private:
  std::shared_ptr<pc::KeySource> inner_;
  pc::Machine& machine_;
  TerminalWatcher& watcher_;
};

}  // namespace frontend
