#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

namespace pc {

// What happens in a run, as the event log keeps it (`qvpc run --log` writes each as a line of
// EventText).

// A load and execute: the program's name as given, its command tail's bytes, and the DOS error
// of the load (0: the program ran).
struct ProgramLoaded {
  std::string program;
  std::string tail;
  uint16_t error = 0;
};

// A program ended: its return code and termination type, or abandoned when the run itself ended
// while it ran.
struct ProgramEnded {
  std::string program;
  bool abandoned = false;
  uint8_t code = 0;
  uint8_t type = 0;
};

// A tone the speaker sounded: the PIT channel-2 frequency while the speaker gate was open.
struct Tone {
  uint32_t freq_hz = 0;
  uint64_t duration_us = 0;
};

// A critical error and what DOS did: the handler's answer ("ignore", "retry", "abort",
// "fail"), or a fail without asking for one raised inside a handler (nested).
struct CriticalErrorAnswered {
  char drive = 'A';
  uint8_t code = 0;
  std::string answer;
  bool nested = false;
};

// An abort answered while the program was already ending, taken as a fail.
struct AbortTakenAsFail {
  char drive = 'A';
};

// A floppy disk put into a drive (from a folder or an image) or taken out.
struct MediaChanged {
  char drive = 'A';
  bool inserted = false;
  std::string path;
  bool write_protected = false;
};

// A vector an ended program left pointing into its own handlers, put back as it was before it.
struct VectorRestored {
  uint8_t vector = 0;
  std::string program;
};

// Any other notice of the machine, as its text.
struct Notice {
  std::string text;
};

using Event = std::variant<ProgramLoaded, ProgramEnded, Tone, CriticalErrorAnswered,
                           AbortTakenAsFail, MediaChanged, VectorRestored, Notice>;

// The one text form of an event, a line of `--log`.
std::string EventText(const Event& event);
// A command tail as the log shows it: printable ASCII as it is, other bytes, '\' and '"' as
// \xHH.
std::string LoggedTail(std::string_view tail);

// The run's event log: the events in the order they happened.
class EventLog {
 public:
  // Built in place: GCC 12 at -O2 takes a moved-in variant's members for uninitialised.
  template <typename Kind>
  requires(!std::is_convertible_v<Kind, std::string>) void Add(Kind event) {
    events_.emplace_back(std::in_place_type<Kind>, std::move(event));
    if (sink_) sink_(EventText(events_.back()));
  }
  void Add(std::string notice) { Add(Notice{std::move(notice)}); }

  const std::vector<Event>& events() const { return events_; }
  // The events as text, one line each.
  std::vector<std::string> lines() const;
  // Each event's text as it is logged.
  void SetSink(std::function<void(const std::string&)> sink) { sink_ = std::move(sink); }

 private:
  std::vector<Event> events_;
  std::function<void(const std::string&)> sink_;
};

}  // namespace pc
