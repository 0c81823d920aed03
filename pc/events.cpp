#include "pc/events.h"

#include "pc/hex.h"

namespace pc {

namespace {

std::string Text(const ProgramLoaded& e) {
  return "load " + e.program + " tail \"" + LoggedTail(e.tail) + "\" " +
         (e.error == 0 ? std::string("ok") : "error " + std::to_string(e.error));
}

std::string Text(const ProgramEnded& e) {
  if (e.abandoned) return "end " + e.program + " abandoned";
  return "end " + e.program + " code " + std::to_string(e.code) +
         (e.type ? " type " + std::to_string(e.type) : std::string());
}

std::string Text(const Tone& e) {
  return "tone " + std::to_string(e.freq_hz) + " Hz " + std::to_string(e.duration_us / 1000) + "." +
         std::to_string(e.duration_us / 100 % 10) + " ms";
}

std::string Text(const CriticalErrorAnswered& e) {
  return std::string("critical ") + e.drive + ": code " + std::to_string(e.code) + " answer " +
         e.answer + (e.nested ? " (nested)" : "");
}

std::string Text(const AbortTakenAsFail& e) {
  return std::string("critical ") + e.drive + ": abort taken as fail while the program ends";
}

std::string Text(const MediaChanged& e) {
  if (!e.inserted) return std::string("media ") + e.drive + ": ejected";
  return std::string("media ") + e.drive + ": inserted " + e.path +
         (e.write_protected ? " (write-protected)" : "");
}

std::string Text(const VectorRestored& e) {
  std::string line = "vector ";
  AppendHex(line, e.vector);
  return line + "h left pointing into " + e.program + "; restored";
}

std::string Text(const Notice& e) {
  return e.text;
}

}  // namespace

std::string LoggedTail(std::string_view tail) {
  std::string t;
  for (unsigned char c : tail) {
    if (c < 32 || c >= 127 || c == '\\' || c == '"') {
      t += "\\x";
      AppendHex(t, c);
    } else {
      t.push_back(static_cast<char>(c));
    }
  }
  return t;
}

std::string EventText(const Event& event) {
  return std::visit([](const auto& e) { return Text(e); }, event);
}

std::vector<std::string> EventLog::lines() const {
  std::vector<std::string> lines;
  lines.reserve(events_.size());
  for (const Event& e : events_) lines.push_back(EventText(e));
  return lines;
}

}  // namespace pc
