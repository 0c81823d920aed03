#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "pc/regs.h"

namespace pc {

// Drives and files as DOS sees them: the drive table, current directories and the file
// functions of INT 21h. The kernel hands it every INT 21h function it does not handle itself.
class DriveLayer {
 public:
  virtual ~DriveLayer() = default;

  // Handles INT 21h function AH (AL for subfunctions) if it is a drive or file function;
  // false when it is not one of them.
  virtual bool Dispatch(Regs& r) = 0;

  // Reads a whole program file for load-and-execute, found by DOS's rules for the name as
  // given. Returns 0 or a DOS error code (2 not found or a device, 3 bad path, 5 a directory...).
  virtual uint16_t ReadProgramFile(std::string_view name, std::vector<uint8_t>& bytes) = 0;

  virtual char CurrentDrive() const = 0;                       // 'A'...
  virtual std::string CurrentDirectory(char drive) const = 0;  // "\" or "\QVMAIN"
};

}  // namespace pc
