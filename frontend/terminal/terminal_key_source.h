#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "frontend/terminal/media_chooser.h"
#include "frontend/terminal/stop_signals.h"
#include "frontend/terminal/terminal_io.h"
#include "frontend/terminal/terminal_key_decoder.h"
#include "frontend/terminal/tune_bell.h"
#include "pc/events.h"
#include "pc/keyboard.h"

namespace pc {
class Machine;
}

namespace frontend {

// Changes the medium of a floppy drive: a host folder, or none for an empty path. Returns an error
// message, empty on success.
using ChangeMedium = std::function<std::string(char drive, const std::string& host_path)>;

// Told what happens at the terminal, for a recording of the run: the screens shown, the waits for
// a key, the keys the program got and the disks changed in the menu.
class TerminalWatcher {
 public:
  virtual ~TerminalWatcher() = default;
  virtual void Shown(const ScreenModel& screen) = 0;
  virtual void Waiting(const ScreenModel& screen) = 0;
  // `ahead`: typed while the program worked, into the BIOS buffer; else the key it waited for.
  virtual void Key(uint16_t key, bool ahead) = 0;
  // A disk went into `drive` (an empty path: the drive was emptied).
  virtual void MediumChanged(char drive, const std::string& host_path) = 0;
};

struct TerminalSetup {
  bool quiet = false;  // no bell
  std::vector<FloppyDrive> floppies;
  std::vector<MediaEntry> media;
  ChangeMedium change_medium;
  std::function<int64_t()> now_ms;     // real time in ms; the steady clock when not set
  TerminalWatcher* watcher = nullptr;  // when set, outlives the key source
};

// The PC's keyboard, screen and speaker on a terminal.
//
// Keys reach the program as on a PC: typed while it waits, it gets them at once; typed while it
// works, they go into the BIOS buffer the next time it looks at the keyboard or, at the latest,
// within kRedrawIntervalMs. The screen is drawn whenever the program waits for a key and, while it
// works, at most every kRedrawIntervalMs of real time. F12 opens the media menu; its Q ends the
// run (RunQuit), as a stop signal does.
class TerminalKeySource : public pc::KeySource {
 public:
  static constexpr int64_t kRedrawIntervalMs = 50;
  // OnActivity looks at the clock only at every this many calls: reading it costs more than the
  // interrupt dispatch itself, and a program at work makes thousands of calls in 50 ms.
  static constexpr int kActivityCallsPerClockCheck = 16;

  TerminalKeySource(TerminalIo& io, pc::Machine& machine, TerminalSetup setup);

  void Poll(pc::KeyboardBios& kb) override;
  uint16_t WaitForKey(pc::KeyboardBios& kb) override;

  // For the machine's activity hook: called at every software interrupt, cheap unless a redraw is
  // due.
  void OnActivity();
  // For the speaker's tone sink.
  void OnTone(const pc::Tone& tone);
  // Draws the PC's screen now.
  void ShowScreen() { Redraw(); }

 private:
  ScreenModel Redraw();
  void ReadAvailable();
  void Handle(const InputEvent& event);
  void Accept(const TerminalKey& key);
  void FlushIfTimedOut(std::vector<TerminalKey>& keys);
  void Deliver(pc::KeyboardBios& kb);
  void RunMenu();
  int64_t Now() const;

  TerminalIo& io_;
  pc::Machine& machine_;
  TerminalSetup setup_;
  MediaChooser chooser_;
  KeyDecoder decoder_;
  TuneBell bell_;
  std::deque<uint16_t> typed_;  // decoded, not yet in the BIOS buffer
  int64_t pending_since_ms_ = 0;
  int64_t next_redraw_ms_ = 0;
  int activity_calls_left_ = 0;
  bool in_activity_ = false;
};

}  // namespace frontend
