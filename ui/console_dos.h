#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "ui/screen_state.h"

namespace ui {

// The console's system operations, through INT 21h.

// Deletes every normal file that matches name (wildcards in its last part). The matches are
// listed first and then deleted one by one, so a deletion cannot disturb the search. Returns 0
// when every match was deleted, the search's DOS error when nothing matched (18) or the path is
// bad (3), else the DOS error of the first deletion that failed; the others are still tried.
uint16_t EraseFile(Screen& s, std::string_view name);

// Makes path the current directory of its drive (of the current drive without a drive letter).
// Returns 0 or the DOS error (3: no such directory).
uint16_t ChangeDir(Screen& s, std::string_view path);

// The program's command tail (PSP:80h) without leading blanks, a-z turned into A-Z.
std::string CommandTail(Screen& s);

// Bytes DOS can still allocate: its largest free block, from 48h with BX = FFFFh.
uint32_t FreeMemory(Screen& s);
// Bytes left for the program's strings: s.string_space_bytes, the string space of its data
// segment. The program's strings live outside DOS's memory, so DOS cannot measure them.
uint32_t FreeStringStorage(Screen& s);

// Ends the program with INT 21h 4Ch and AL 0; the DOS services' exit-code hook supplies the
// return code. Returns only when no program is running (a test calling it directly).
void EndProgram(Screen& s);
// Ends with the return code in AL.
void EndProgramWithCode(Screen& s, uint8_t code);

}  // namespace ui
