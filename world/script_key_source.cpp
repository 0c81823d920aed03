#include "world/script_key_source.h"

namespace world {

bool ScriptKeySource::DoMediaStep(const ScriptStep& s) {
  std::string err;
  if (s.kind == ScriptStep::Kind::kInsert) {
    err = actions_.insert ? actions_.insert(s.drive, s.arg) : "media changes are not supported";
  } else if (s.kind == ScriptStep::Kind::kEject) {
    err = actions_.eject ? actions_.eject(s.drive) : "media changes are not supported";
  } else {
    return false;
  }
  if (!err.empty() && error_.empty()) error_ = "line " + std::to_string(s.line) + ": " + err;
  return true;
}

void ScriptKeySource::Poll(pc::KeyboardBios& kb) {
  while (next_ < steps_.size()) {
    const ScriptStep& s = steps_[next_];
    if (s.kind == ScriptStep::Kind::kAhead) {
      kb.Push(s.key);
    } else if (!DoMediaStep(s)) {
      break;
    }
    ++next_;
  }
}

uint16_t ScriptKeySource::WaitForKey(pc::KeyboardBios&) {
  while (next_ < steps_.size()) {
    const ScriptStep& s = steps_[next_++];
    switch (s.kind) {
      case ScriptStep::Kind::kKey:
      case ScriptStep::Kind::kAhead:  // typed while the program already waits: it takes it
        return s.key;
      case ScriptStep::Kind::kDump:
        if (actions_.dump) actions_.dump(s.arg);
        break;
      default:
        DoMediaStep(s);
        break;
    }
  }
  throw pc::KeysRanOut{};
}

}  // namespace world
