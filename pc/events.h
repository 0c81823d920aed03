#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace pc {

// A tone the speaker sounded: the PIT channel-2 frequency while the speaker gate was open.
struct Tone {
  uint32_t freq_hz = 0;
  uint64_t duration_us = 0;
};

// The run's event log: program loads and ends, tones, critical errors, media changes, and the
// machine's own notices (a vector left pointing into an ended program, for example). One line an
// event, in the order they happened.
class EventLog {
 public:
  void Add(std::string line) {
    if (sink_) sink_(line);
    lines_.push_back(std::move(line));
  }
  const std::vector<std::string>& lines() const { return lines_; }
  void SetSink(std::function<void(const std::string&)> sink) { sink_ = std::move(sink); }

 private:
  std::vector<std::string> lines_;
  std::function<void(const std::string&)> sink_;
};

}  // namespace pc
