#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>

namespace pc {

static_assert(std::endian::native == std::endian::little, "DOS structures are little-endian");

// The 43-byte block that find first (4Eh) and find next (4Fh) keep in the DTA. The first 21
// bytes are DOS's own search state, so several searches can run at once in different DTAs;
// the rest describes the entry found.
struct [[gnu::packed]] FindRecord {
  uint8_t drive;              // 00h: 1 = A
  uint8_t pattern[11];        // 01h: the search pattern in FCB form
  uint8_t search_attributes;  // 0Ch
  uint16_t entry_index;       // 0Dh: the directory entry to continue from
  uint32_t directory_id;      // 0Fh: which directory is searched (DOS keeps a cluster here)
  uint16_t listing_version;   // 13h: the version of its listing that entry_index counts in
  uint8_t attributes;         // 15h
  uint16_t time;              // 16h
  uint16_t date;              // 18h
  uint32_t size_bytes;        // 1Ah
  char name[13];              // 1Eh: "NAME.EXT" and a NUL
};

static_assert(sizeof(FindRecord) == 43);
static_assert(offsetof(FindRecord, pattern) == 0x01);
static_assert(offsetof(FindRecord, search_attributes) == 0x0C);
static_assert(offsetof(FindRecord, entry_index) == 0x0D);
static_assert(offsetof(FindRecord, directory_id) == 0x0F);
static_assert(offsetof(FindRecord, listing_version) == 0x13);
static_assert(offsetof(FindRecord, attributes) == 0x15);
static_assert(offsetof(FindRecord, time) == 0x16);
static_assert(offsetof(FindRecord, date) == 0x18);
static_assert(offsetof(FindRecord, size_bytes) == 0x1A);
static_assert(offsetof(FindRecord, name) == 0x1E);

inline constexpr size_t kFindRecordBytes = sizeof(FindRecord);

}  // namespace pc
