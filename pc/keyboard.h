#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>

#include "pc/memory.h"
#include "pc/regs.h"

namespace pc {

class KeyboardBios;

// Thrown when a program waits for a key and the key source has none left. Not derived from
// std::exception: no program code catches it; it ends the whole run.
struct KeysRanOut {};

// Where keys come from: the terminal, a key script, or a test.
class KeySource {
 public:
  virtual ~KeySource() = default;
  // The program looks at the keyboard (INT 16h 00h or 01h). Keys typed ahead of this moment, and
  // script actions that come before them, take effect now.
  virtual void Poll(KeyboardBios&) {}
  // The buffer is empty and the program waits: the next key word (scan code << 8 | character).
  // Throws KeysRanOut when no key will ever come.
  virtual uint16_t WaitForKey(KeyboardBios&) = 0;
};

// A key source for tests: keys in order; a key marked ahead is put into the BIOS buffer when the
// program next looks at the keyboard, before it waits.
class QueueKeySource : public KeySource {
 public:
  QueueKeySource& Key(uint16_t key) {
    items_.push_back({key, false});
    return *this;
  }
  QueueKeySource& Ahead(uint16_t key) {
    items_.push_back({key, true});
    return *this;
  }
  void Poll(KeyboardBios& kb) override;
  uint16_t WaitForKey(KeyboardBios& kb) override;
  size_t remaining() const { return items_.size(); }

 private:
  struct Item {
    uint16_t key;
    bool ahead;
  };
  std::deque<Item> items_;
};

// INT 16h functions 00h and 01h over the BIOS keyboard ring buffer at 0040:001Eh.
class KeyboardBios {
 public:
  // on_wait runs each time a read has to wait for the key source.
  KeyboardBios(Memory& memory, std::function<void()> on_wait)
      : mem_(memory), on_wait_(std::move(on_wait)) {}

  void Reset();
  void Int16(Regs& r);
  // Puts a key into the ring buffer as the keyboard interrupt would; false when it is full.
  bool Push(uint16_t key);
  int buffered() const;

  void SetSource(std::shared_ptr<KeySource> s) { source_ = std::move(s); }
  KeySource* source() const { return source_.get(); }

  // Counts the reads that had to wait for the source: the moments "the program waits for a key".
  uint64_t waits() const { return waits_; }

 private:
  bool Pop(uint16_t& key);
  void NoteKeystroke(uint16_t key);
  bool Peek(uint16_t& key) const;

  Memory& mem_;
  std::function<void()> on_wait_;
  std::shared_ptr<KeySource> source_;
  uint64_t waits_ = 0;
};

}  // namespace pc
