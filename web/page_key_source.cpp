#include "web/page_key_source.h"

namespace web {

void PageKeySource::Deliver(pc::KeyboardBios& kb) {
  while (!typed_.empty()) {
    const uint16_t key = typed_.front();
    typed_.pop_front();
    if (kb.Push(key)) {
      if (writer_) writer_->Key(key, true);
    } else if (hooks_.buffer_full) {
      hooks_.buffer_full();
    }
  }
}

void PageKeySource::Poll(pc::KeyboardBios& kb) {
  if (stopped_) throw RunStopped{};
  if (script_) {
    script_->Poll(kb);
    return;  // keys typed while a script plays wait for its end
  }
  Deliver(kb);
}

uint16_t PageKeySource::WaitForKey(pc::KeyboardBios& kb) {
  if (stopped_) throw RunStopped{};
  if (script_) {
    try {
      return script_->WaitForKey(kb);
    } catch (const pc::KeysRanOut&) {
      // The script is played: from here on the page's keys.
      script_.reset();
    }
  }
  if (hooks_.waiting) hooks_.waiting();
  if (writer_ && telling_line_) writer_->Waiting(telling_line_());
  while (typed_.empty()) {
    if (hooks_.suspend) hooks_.suspend();
    if (stopped_) throw RunStopped{};
    if (!hooks_.suspend && typed_.empty()) throw pc::KeysRanOut{};
  }
  const uint16_t key = typed_.front();
  typed_.pop_front();
  if (writer_) writer_->Key(key, false);
  Deliver(kb);  // the keys typed together with it are typed ahead
  return key;
}

}  // namespace web
