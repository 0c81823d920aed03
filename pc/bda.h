#pragma once

#include <cstdint>

namespace pc::bda {

// The BIOS data area at 0040:0000, by offset. These are the places real BIOSes keep them and
// where DOS programs read them.
constexpr uint16_t kSeg = 0x0040;
constexpr uint32_t kBase = 0x400;

constexpr uint16_t kEquipment = 0x10;  // word: bits 4-5 initial video mode (11b = mono)
constexpr uint16_t kMemoryKb = 0x13;   // word: conventional memory in KB
constexpr uint16_t kKbdFlags = 0x17;   // byte: shift states, bit 7 insert
constexpr uint16_t kKbdHead = 0x1A;    // word: offset of the next key to read
constexpr uint16_t kKbdTail = 0x1C;    // word: offset of the next free slot
constexpr uint16_t kKbdBuffer = 0x1E;  // 16 words; one slot stays empty, so 15 keys
constexpr uint16_t kKbdBufferEnd = 0x3E;
constexpr uint16_t kVideoMode = 0x49;       // byte
constexpr uint16_t kColumns = 0x4A;         // word
constexpr uint16_t kRegenLength = 0x4C;     // word: bytes of one display page
constexpr uint16_t kPageOffset = 0x4E;      // word: start of the active page in the regen buffer
constexpr uint16_t kCursorPos = 0x50;       // 8 words: column low byte, row high byte, per page
constexpr uint16_t kCursorShape = 0x60;     // word: end line low byte, start line high byte
constexpr uint16_t kActivePage = 0x62;      // byte
constexpr uint16_t kCrtcPort = 0x63;        // word: 3B4h mono, 3D4h colour
constexpr uint16_t kModeControl = 0x65;     // byte
constexpr uint16_t kPalette = 0x66;         // byte
constexpr uint16_t kTimerTicks = 0x6C;      // dword: ticks since midnight
constexpr uint16_t kKbdBufferStart = 0x80;  // word: buffer start offset (AT and later)
constexpr uint16_t kKbdBufferLimit = 0x82;  // word: buffer end offset
constexpr uint16_t kRowsMinus1 = 0x84;      // byte (EGA and later)
constexpr uint16_t kCharHeight = 0x85;      // word (EGA and later)
constexpr uint16_t kEgaMisc = 0x87;         // byte
constexpr uint16_t kEgaSwitches = 0x88;     // byte

}  // namespace pc::bda
