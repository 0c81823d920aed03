#pragma once

#include <cstdint>

namespace pc::psp {

// The program segment prefix, 256 bytes in front of every program, by offset.
constexpr uint16_t kInt20 = 0x00;        // CD 20
constexpr uint16_t kTopOfMemory = 0x02;  // segment just past the program's block
constexpr uint16_t kFarCall = 0x05;      // CP/M-style call to DOS
constexpr uint16_t kTerminate = 0x0A;    // INT 22h to restore at exit: the parent's return point
constexpr uint16_t kCtrlBreak = 0x0E;    // INT 23h to restore at exit
constexpr uint16_t kCritical = 0x12;     // INT 24h to restore at exit
constexpr uint16_t kParent = 0x16;       // parent's PSP segment
constexpr uint16_t kJft = 0x18;          // 20 bytes: system file table index per handle, FFh free
constexpr uint16_t kEnvironment = 0x2C;  // environment segment
constexpr uint16_t kSavedStack = 0x2E;
constexpr uint16_t kJftSize = 0x32;
constexpr uint16_t kJftPointer = 0x34;
constexpr uint16_t kPrevious = 0x38;
constexpr uint16_t kDosCall = 0x50;  // CD 21 CB
constexpr uint16_t kFcb1 = 0x5C;
constexpr uint16_t kFcb2 = 0x6C;
constexpr uint16_t kTail = 0x80;  // count byte, text, CR; also the default DTA
constexpr uint16_t kSize = 0x100;

constexpr int kJftEntries = 20;
constexpr uint8_t kFreeHandle = 0xFF;

}  // namespace pc::psp

namespace pc::mcb {

// A memory control block: the paragraph in front of every block of conventional memory.
constexpr uint16_t kSignature = 0x00;  // 'M' another block follows, 'Z' the last one
constexpr uint16_t kOwner = 0x01;      // owner PSP; 0 free, 8 DOS
constexpr uint16_t kSize = 0x03;       // paragraphs, not counting this one
constexpr uint16_t kName = 0x08;       // program name (DOS 4 and later)
constexpr uint8_t kMore = 'M';
constexpr uint8_t kLast = 'Z';
constexpr uint16_t kFree = 0;
constexpr uint16_t kDos = 8;

}  // namespace pc::mcb
