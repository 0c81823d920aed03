#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "pc/regs.h"

namespace pc {

class Machine;

// What a program finds when DOS has loaded it: its PSP and the registers the loader set up from
// the program file's header.
struct ProgramContext {
  Machine& machine;
  uint16_t psp = 0;
  uint16_t load_seg = 0;  // first paragraph of the load image, PSP + 10h
  uint16_t cs = 0, ip = 0, ss = 0, sp = 0;
  Regs regs;  // at entry: DS = ES = PSP, AL/AH the validity of the two FCB drives
};

// The program's code. It ends through INT 21h 4Ch (or INT 20h); returning from the entry counts as
// the run time's normal end, which terminates with 4Ch and return code 0 through the vectors.
using ProgramEntry = std::function<void(ProgramContext&)>;

// How a program file describes the program: its load image and the memory it asks for.
struct ProgramLayout {
  uint16_t image_bytes = 512;        // load image after the header; the 8086 stub is at its start
  uint16_t min_extra_paras = 0x100;  // memory needed beyond the image
  uint16_t max_extra_paras = 0xFFFF;
  uint16_t ss = 0, sp = 0x200;  // relative to the load segment
};

struct ProgramInfo {
  std::string tag;  // names the program in the registry; carried in the program file
  ProgramEntry entry;
  ProgramLayout layout;
};

// The programs this PC can run, by tag. A program file (an MZ executable) names its program by
// tag; DOS's load-and-execute starts the registered entry.
class ProgramRegistry {
 public:
  void Add(ProgramInfo info) { programs_[info.tag] = std::move(info); }
  const ProgramInfo* Find(std::string_view tag) const {
    auto it = programs_.find(std::string(tag));
    return it == programs_.end() ? nullptr : &it->second;
  }

 private:
  std::map<std::string, ProgramInfo> programs_;
};

// The fields of an MZ header that the loader uses, by their offsets in the file.
struct MzHeader {
  uint16_t last_page_bytes = 0;  // 02h
  uint16_t pages = 0;            // 04h
  uint16_t relocations = 0;      // 06h
  uint16_t header_paras = 0;     // 08h
  uint16_t min_extra = 0;        // 0Ah
  uint16_t max_extra = 0;        // 0Ch
  uint16_t ss = 0;               // 0Eh
  uint16_t sp = 0;               // 10h
  uint16_t ip = 0;               // 14h
  uint16_t cs = 0;               // 16h
  uint16_t reloc_offset = 0;     // 18h
};
constexpr size_t kMzHeaderBytes = 0x1C;

// Writes a real MZ executable: a header stating the memory the program needs, a few bytes of 8086
// code that print a one-line notice and end with return code 1 under a real DOS, and the tag.
std::vector<uint8_t> BuildProgramFile(const ProgramInfo& info);

struct ParsedProgram {
  MzHeader header;
  std::string tag;  // empty when the file carries none
  uint16_t image_paras = 0;
};

// nullopt when the bytes are not an MZ executable.
std::optional<ParsedProgram> ParseProgramFile(std::span<const uint8_t> bytes);

}  // namespace pc
