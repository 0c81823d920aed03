#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace pc {

// A real-mode segment:offset address.
struct FarPtr {
  uint16_t seg = 0;
  uint16_t off = 0;

  // The 20-bit physical address; the address line A20 is off, so FFFF:0010 wraps to 0.
  uint32_t Linear() const { return ((uint32_t{seg} << 4) + off) & 0xFFFFF; }
  uint32_t AsDword() const { return (uint32_t{seg} << 16) | off; }
  static FarPtr FromDword(uint32_t v) {
    return {static_cast<uint16_t>(v >> 16), static_cast<uint16_t>(v)};
  }
  friend bool operator==(const FarPtr&, const FarPtr&) = default;
};

constexpr uint32_t kMemoryBytes = 1u << 20;
constexpr uint16_t kMonoVideoSeg = 0xB000;
constexpr uint16_t kColourVideoSeg = 0xB800;

// Observes accesses to the video buffer (A000:0 to BFFF:F) so that the retrace discipline of
// programs writing straight into video memory can be checked.
class VideoAccessObserver {
 public:
  virtual ~VideoAccessObserver() = default;
  virtual void OnVideoAccess(uint32_t linear, bool write) = 0;
};

// The PC's 1 MiB address space. Reads and writes wrap at 1 MiB like a real 8086.
class Memory {
 public:
  Memory() : bytes_(kMemoryBytes, 0) {}

  uint8_t Read8(uint32_t linear) const {
    linear &= 0xFFFFF;
    Observe(linear, false);
    return bytes_[linear];
  }
  void Write8(uint32_t linear, uint8_t v) {
    linear &= 0xFFFFF;
    Observe(linear, true);
    bytes_[linear] = v;
  }
  // A word access is one bus transfer: the observer sees it once.
  uint16_t Read16(uint32_t linear) const {
    Observe(linear & 0xFFFFF, false);
    return static_cast<uint16_t>(Peek(linear) | (Peek(linear + 1) << 8));
  }
  void Write16(uint32_t linear, uint16_t v) {
    Observe(linear & 0xFFFFF, true);
    Poke(linear, static_cast<uint8_t>(v));
    Poke(linear + 1, static_cast<uint8_t>(v >> 8));
  }
  uint32_t Read32(uint32_t linear) const {
    return Read16(linear) | (uint32_t{Read16(linear + 2)} << 16);
  }
  void Write32(uint32_t linear, uint32_t v) {
    Write16(linear, static_cast<uint16_t>(v));
    Write16(linear + 2, static_cast<uint16_t>(v >> 16));
  }

  uint8_t Read8(FarPtr p) const { return Read8(p.Linear()); }
  void Write8(FarPtr p, uint8_t v) { Write8(p.Linear(), v); }
  uint16_t Read16(FarPtr p) const { return Read16(p.Linear()); }
  void Write16(FarPtr p, uint16_t v) { Write16(p.Linear(), v); }

  // Unobserved access, for the machine's own bookkeeping (dumps, the BIOS data area).
  uint8_t Peek(uint32_t linear) const { return bytes_[linear & 0xFFFFF]; }
  void Poke(uint32_t linear, uint8_t v) { bytes_[linear & 0xFFFFF] = v; }
  uint16_t Peek16(uint32_t linear) const {
    return static_cast<uint16_t>(Peek(linear) | (Peek(linear + 1) << 8));
  }
  void Poke16(uint32_t linear, uint16_t v) {
    Poke(linear, static_cast<uint8_t>(v));
    Poke(linear + 1, static_cast<uint8_t>(v >> 8));
  }

  uint32_t Peek32(uint32_t linear) const {
    return Peek16(linear) | (uint32_t{Peek16(linear + 2)} << 16);
  }
  void Poke32(uint32_t linear, uint32_t v) {
    Poke16(linear, static_cast<uint16_t>(v));
    Poke16(linear + 2, static_cast<uint16_t>(v >> 16));
  }

  // A contiguous view; the range must not wrap past 1 MiB.
  std::span<uint8_t> Span(uint32_t linear, size_t n);
  std::span<const uint8_t> Span(uint32_t linear, size_t n) const;

  void CopyIn(uint32_t linear, std::span<const uint8_t> src);
  void CopyOut(uint32_t linear, std::span<uint8_t> dst) const;
  void Fill(uint32_t linear, size_t n, uint8_t v);

  void SetVideoObserver(VideoAccessObserver* o) { observer_ = o; }

 private:
  void Observe(uint32_t linear, bool write) const {
    if (observer_ != nullptr && linear >= 0xA0000 && linear < 0xC0000)
      observer_->OnVideoAccess(linear, write);
  }

  std::vector<uint8_t> bytes_;
  VideoAccessObserver* observer_ = nullptr;
};

}  // namespace pc
