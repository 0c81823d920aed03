#include "frontend/terminal/terminal_key_source.h"

#include <chrono>

#include "frontend/screen/screen_model.h"
#include "pc/machine.h"

namespace frontend {

namespace {

// How long a wait for a key may block before it looks again for a stop signal; a signal also
// cuts the wait short, this only bounds the case where it lands just before the wait begins.
constexpr int kWaitSliceMs = 100;

}  // namespace

TerminalKeySource::TerminalKeySource(TerminalIo& io, pc::Machine& machine, TerminalSetup setup)
    : io_(io),
      machine_(machine),
      setup_(std::move(setup)),
      chooser_(setup_.floppies, setup_.media) {}

int64_t TerminalKeySource::Now() const {
  if (setup_.now_ms) return setup_.now_ms();
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

ScreenModel TerminalKeySource::Redraw() {
  ScreenModel screen = CaptureScreen(machine_);
  io_.Show(screen, nullptr);
  if (setup_.watcher) setup_.watcher->Shown(screen);
  next_redraw_ms_ = Now() + kRedrawIntervalMs;
  return screen;
}

void TerminalKeySource::Accept(const TerminalKey& key) {
  if (key.kind == TerminalKey::Kind::kMenu) {
    RunMenu();
  } else if (io_.Fits()) {
    typed_.push_back(key.bios);
  }
  // Keys typed while the terminal is too small to show the screen are not the user's intent for
  // a screen they cannot see: they are dropped.
}

void TerminalKeySource::Handle(const InputEvent& event) {
  switch (event.kind) {
    case InputEvent::Kind::kSignal:
      throw StoppedBy(event.value);
    case InputEvent::Kind::kResize:
      Redraw();
      return;
    case InputEvent::Kind::kByte: {
      if (!decoder_.pending()) pending_since_ms_ = Now();
      std::vector<TerminalKey> keys;
      decoder_.Feed(static_cast<uint8_t>(event.value), keys);
      for (const TerminalKey& k : keys) Accept(k);
      return;
    }
    case InputEvent::Kind::kNone:
      return;
  }
}

void TerminalKeySource::FlushIfTimedOut(std::vector<TerminalKey>& keys) {
  if (decoder_.pending() && Now() - pending_since_ms_ >= KeyDecoder::kEscapeTimeoutMs)
    decoder_.Flush(keys);
}

void TerminalKeySource::ReadAvailable() {
  for (;;) {
    InputEvent event = io_.Read(0);
    if (event.kind == InputEvent::Kind::kNone) break;
    Handle(event);
  }
  std::vector<TerminalKey> keys;
  FlushIfTimedOut(keys);
  for (const TerminalKey& k : keys) Accept(k);
}

void TerminalKeySource::Deliver(pc::KeyboardBios& kb) {
  while (!typed_.empty()) {
    // A full buffer drops the key and beeps, as the PC's keyboard interrupt does.
    if (kb.Push(typed_.front())) {
      if (setup_.watcher) setup_.watcher->Key(typed_.front(), true);
    } else if (!setup_.quiet) {
      io_.Bell();
    }
    typed_.pop_front();
  }
}

void TerminalKeySource::Poll(pc::KeyboardBios& kb) {
  ReadAvailable();
  Deliver(kb);
}

void TerminalKeySource::OnActivity() {
  if (in_activity_ || --activity_calls_left_ > 0) return;
  activity_calls_left_ = kActivityCallsPerClockCheck;
  if (Now() < next_redraw_ms_) return;
  in_activity_ = true;
  try {
    ReadAvailable();
    Deliver(machine_.keyboard());
    Redraw();
  } catch (...) {
    in_activity_ = false;
    throw;
  }
  in_activity_ = false;
}

uint16_t TerminalKeySource::WaitForKey(pc::KeyboardBios& kb) {
  bell_.OnKeyWait();
  ScreenModel screen = Redraw();
  if (setup_.watcher) setup_.watcher->Waiting(screen);
  for (;;) {
    if (!typed_.empty()) {
      uint16_t key = typed_.front();
      typed_.pop_front();
      if (setup_.watcher) setup_.watcher->Key(key, false);
      ReadAvailable();
      Deliver(kb);  // the keys typed together with it are typed ahead
      return key;
    }
    int timeout_ms = decoder_.pending() ? KeyDecoder::kEscapeTimeoutMs : kWaitSliceMs;
    InputEvent event = io_.Read(timeout_ms);
    if (event.kind == InputEvent::Kind::kNone) {
      std::vector<TerminalKey> keys;
      FlushIfTimedOut(keys);
      for (const TerminalKey& k : keys) Accept(k);
    } else {
      Handle(event);
    }
  }
}

void TerminalKeySource::RunMenu() {
  chooser_.Reopen();
  bool open = true;
  std::vector<TerminalKey> keys;
  while (open) {
    CellBox box = chooser_.Picture();
    io_.Show(CaptureScreen(machine_), &box);
    InputEvent event = io_.Read(decoder_.pending() ? KeyDecoder::kEscapeTimeoutMs : kWaitSliceMs);
    keys.clear();
    if (event.kind == InputEvent::Kind::kSignal) throw StoppedBy(event.value);
    if (event.kind == InputEvent::Kind::kByte) {
      if (!decoder_.pending()) pending_since_ms_ = Now();
      decoder_.Feed(static_cast<uint8_t>(event.value), keys);
    } else if (event.kind == InputEvent::Kind::kNone) {
      FlushIfTimedOut(keys);
    }
    for (size_t i = 0; i < keys.size(); ++i) {
      if (!open) {
        Accept(keys[i]);  // typed after the menu closed: for the program
        continue;
      }
      if (keys[i].kind == TerminalKey::Kind::kMenu) {
        open = false;
        continue;
      }
      switch (chooser_.Key(keys[i].bios)) {
        case MediaChooser::Outcome::kOpen:
          break;
        case MediaChooser::Outcome::kClose:
          open = false;
          break;
        case MediaChooser::Outcome::kQuit:
          throw RunQuit{"ended from the F12 menu", true};
        case MediaChooser::Outcome::kChange: {
          std::string error =
              setup_.change_medium
                  ? setup_.change_medium(chooser_.drive(), chooser_.chosen().host_path)
                  : "media changes are not available in this run";
          if (error.empty()) {
            chooser_.MediumChanged();
            if (setup_.watcher)
              setup_.watcher->MediumChanged(chooser_.drive(), chooser_.chosen().host_path);
            open = false;
          } else {
            chooser_.ShowError(error);
          }
          break;
        }
      }
    }
  }
  Redraw();
}

void TerminalKeySource::OnTone(const pc::Tone& tone) {
  if (bell_.OnTone(machine_.clock().now_us(), tone.duration_us) && !setup_.quiet) io_.Bell();
}

}  // namespace frontend
