#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "pc/drives/medium.h"

namespace pc {

// One 32-byte directory slot as it is stored: name, attributes, ten bytes DOS 3.3 leaves alone
// (later systems keep creation and access times there), the time and date of the last write,
// the first cluster and the size.
struct FatDirSlot {
  static constexpr size_t kBytes = 32;
  static constexpr uint8_t kNeverUsed = 0x00;  // first name byte: this slot and all after it
  static constexpr uint8_t kDeleted = 0xE5;
  // A first name byte of E5h is stored as 05h, so it does not read as deleted.
  static constexpr uint8_t kStoredE5 = 0x05;
  // Long-name pieces of later systems: read-only, hidden, system and volume at once.
  static constexpr uint8_t kLongName = 0x0F;

  std::array<uint8_t, kBytes> raw{};

  static FatDirSlot From(std::span<const uint8_t> bytes);

  bool never_used() const { return raw[0] == kNeverUsed; }
  bool deleted() const { return raw[0] == kDeleted; }
  bool free() const { return never_used() || deleted(); }
  uint8_t attributes() const { return raw[11]; }
  bool long_name() const { return (raw[11] & 0x3F) == kLongName; }
  bool volume_label() const { return !long_name() && (raw[11] & dos_attr::kVolume) != 0; }
  bool directory() const { return !long_name() && (raw[11] & dos_attr::kDirectory) != 0; }
  // An entry DOS sees: in use and not a long-name piece.
  bool visible() const { return !free() && !long_name(); }
  // "." or "..".
  bool dot() const { return raw[0] == '.'; }

  DosName name() const;
  void set_name(const DosName& name);
  void set_attributes(uint8_t attributes) { raw[11] = attributes; }
  DosStamp stamp() const;
  void set_stamp(DosStamp stamp);
  uint16_t first_cluster() const { return Word(26); }
  void set_first_cluster(uint16_t cluster) { SetWord(26, cluster); }
  uint32_t size() const { return uint32_t{Word(28)} | uint32_t{Word(30)} << 16; }
  void set_size(uint32_t size);

  // The entry as the medium interface gives it.
  DirEntry ToDirEntry() const;
  // A fresh entry: the ten reserved bytes zero, no cluster, no bytes.
  static FatDirSlot Make(const DosName& name, uint8_t attributes, DosStamp stamp);

 private:
  uint16_t Word(size_t at) const { return static_cast<uint16_t>(raw[at] | raw[at + 1] << 8); }
  void SetWord(size_t at, uint16_t value) {
    raw[at] = static_cast<uint8_t>(value);
    raw[at + 1] = static_cast<uint8_t>(value >> 8);
  }
};

// The checksum of an 8.3 name that long-name pieces carry, to tell whose they are.
uint8_t ShortNameChecksum(std::span<const uint8_t, 11> name);

}  // namespace pc
