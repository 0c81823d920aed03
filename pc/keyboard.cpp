#include "pc/keyboard.h"

#include "pc/bda.h"

namespace pc {

void QueueKeySource::Poll(KeyboardBios& kb) {
  while (!items_.empty() && items_.front().ahead) {
    kb.Push(items_.front().key);
    items_.pop_front();
  }
}

uint16_t QueueKeySource::WaitForKey(KeyboardBios& kb) {
  Poll(kb);
  if (items_.empty()) throw KeysRanOut{};
  uint16_t k = items_.front().key;
  items_.pop_front();
  return k;
}

void KeyboardBios::Reset() {
  Memory& mem = mem_;
  mem.Poke16(bda::kBase + bda::kKbdHead, bda::kKbdBuffer);
  mem.Poke16(bda::kBase + bda::kKbdTail, bda::kKbdBuffer);
  mem.Poke16(bda::kBase + bda::kKbdBufferStart, bda::kKbdBuffer);
  mem.Poke16(bda::kBase + bda::kKbdBufferLimit, bda::kKbdBufferEnd);
}

namespace {
uint16_t NextSlot(uint16_t off) {
  off = static_cast<uint16_t>(off + 2);
  return off >= bda::kKbdBufferEnd ? bda::kKbdBuffer : off;
}
}  // namespace

bool KeyboardBios::Push(uint16_t key) {
  Memory& mem = mem_;
  uint16_t head = mem.Peek16(bda::kBase + bda::kKbdHead);
  uint16_t tail = mem.Peek16(bda::kBase + bda::kKbdTail);
  uint16_t next = NextSlot(tail);
  if (next == head) return false;  // full: a real PC beeps and drops the key
  // Ins flips the insert state the BIOS keeps in bit 7 of the shift flags, and is stored too.
  if (key == 0x5200)
    mem.Poke(bda::kBase + bda::kKbdFlags, mem.Peek(bda::kBase + bda::kKbdFlags) ^ 0x80);
  mem.Poke16(bda::kBase + tail, key);
  mem.Poke16(bda::kBase + bda::kKbdTail, next);
  return true;
}

// Ins flips the insert state the BIOS keeps in bit 7 of the shift flags, and is a keystroke too.
void KeyboardBios::NoteKeystroke(uint16_t key) {
  if (key != 0x5200) return;
  Memory& mem = mem_;
  mem.Poke(bda::kBase + bda::kKbdFlags, mem.Peek(bda::kBase + bda::kKbdFlags) ^ 0x80);
}

bool KeyboardBios::Peek(uint16_t& key) const {
  const Memory& mem = mem_;
  uint16_t head = mem.Peek16(bda::kBase + bda::kKbdHead);
  if (head == mem.Peek16(bda::kBase + bda::kKbdTail)) return false;
  key = mem.Peek16(bda::kBase + head);
  return true;
}

bool KeyboardBios::Pop(uint16_t& key) {
  if (!Peek(key)) return false;
  Memory& mem = mem_;
  mem.Poke16(bda::kBase + bda::kKbdHead, NextSlot(mem.Peek16(bda::kBase + bda::kKbdHead)));
  return true;
}

int KeyboardBios::buffered() const {
  const Memory& mem = mem_;
  int head = mem.Peek16(bda::kBase + bda::kKbdHead);
  int tail = mem.Peek16(bda::kBase + bda::kKbdTail);
  int n = (tail - head) / 2;
  return n < 0 ? n + 16 : n;
}

void KeyboardBios::Int16(Regs& r) {
  uint16_t key = 0;
  switch (r.ah()) {
    case 0x00:
      if (source_) source_->Poll(*this);
      if (!Pop(key)) {
        ++waits_;
        on_wait_();
        if (!source_) throw KeysRanOut{};
        key = source_->WaitForKey(*this);
        NoteKeystroke(key);
      }
      r.ax = key;
      break;
    case 0x01:
      if (source_) source_->Poll(*this);
      if (Peek(key)) {
        r.ax = key;
        r.set_zero(false);
      } else {
        r.set_zero(true);
      }
      break;
    case 0x02:
      r.set_al(mem_.Peek(bda::kBase + bda::kKbdFlags));
      break;
    default:
      break;
  }
}

}  // namespace pc
