/*
 * Converts between the stored 32-byte slot and the name, stamp and size values used elsewhere;
 * setters change only their own bytes of raw, so the rest survives a read, change and write.
 */
#include "pc/drives/fat_dir_entry.h"

#include <algorithm>

namespace pc {

// `bytes` must hold at least kBytes; copy_n does not check.
FatDirSlot FatDirSlot::From(std::span<const uint8_t> bytes) {
  FatDirSlot slot;
  std::copy_n(bytes.begin(), kBytes, slot.raw.begin());
  return slot;
}

DosName FatDirSlot::name() const {
  DosName name;
  std::copy_n(raw.begin(), DosName::kBytes, name.bytes.begin());
  if (name.bytes[0] == kStoredE5) name.bytes[0] = kDeleted;
  return name;
}

void FatDirSlot::set_name(const DosName& name) {
  std::copy(name.bytes.begin(), name.bytes.end(), raw.begin());
  if (raw[0] == kDeleted) raw[0] = kStoredE5;
}

DosStamp FatDirSlot::stamp() const {
  return {Word(24), Word(22)};
}

void FatDirSlot::set_stamp(DosStamp stamp) {
  SetWord(22, stamp.time);
  SetWord(24, stamp.date);
}

void FatDirSlot::set_size(uint32_t size) {
  SetWord(28, static_cast<uint16_t>(size));
  SetWord(30, static_cast<uint16_t>(size >> 16));
}

DirEntry FatDirSlot::ToDirEntry() const {
  DirEntry entry;
  entry.name = name();
  entry.attributes = attributes();
  entry.stamp = stamp();
  entry.size_bytes = directory() ? 0 : size();
  return entry;
}

FatDirSlot FatDirSlot::Make(const DosName& name, uint8_t attributes, DosStamp stamp) {
  FatDirSlot slot;
  slot.set_name(name);
  slot.set_attributes(attributes);
  slot.set_stamp(stamp);
  return slot;
}

// Rotates the sum right by one bit before adding each byte, modulo 256, so the order of the
// letters matters: 01h becomes 80h, and adding 41h gives C1h.
uint8_t ShortNameChecksum(std::span<const uint8_t, 11> name) {
  uint8_t sum = 0;
  for (uint8_t c : name) sum = static_cast<uint8_t>(((sum & 1) << 7) + (sum >> 1) + c);
  return sum;
}

}  // namespace pc
