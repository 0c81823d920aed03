#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace pc {
class Machine;
}

namespace convert {

// The file calls of INT 21h as the conversion uses them, the way a C run time offers them: each
// returns 0 or the DOS error code of the failed call. Paths are DOS paths of at most 127
// characters (a NUL ends them early).
class RunTimeFileCalls {
 public:
  explicit RunTimeFileCalls(pc::Machine& machine) : machine_(machine) {}

  // 3Dh: read only, others may open the file too.
  uint16_t OpenForReading(std::string_view path, uint16_t& handle);
  // 3Ch: creates the file, or cuts an existing one to length 0, open for reading and writing;
  // the file is not read-only.
  uint16_t Create(std::string_view path, uint16_t& handle);
  // 3Fh, repeated until the buffer is full or the file ends; done says how many bytes came.
  uint16_t Read(uint16_t handle, std::span<uint8_t> buffer, std::size_t& done);
  // 40h, repeated until all bytes are stored or a call stores fewer than given.
  uint16_t Write(uint16_t handle, std::span<const uint8_t> bytes, std::size_t& done);
  // 42h: the file's length; the position is left where it was.
  uint16_t Length(uint16_t handle, uint32_t& length_bytes);
  uint16_t Close(uint16_t handle);                              // 3Eh
  uint16_t Delete(std::string_view path);                       // 41h
  uint16_t Rename(std::string_view from, std::string_view to);  // 56h
  // 4300h: the attributes of a file or directory.
  uint16_t Attributes(std::string_view path, uint16_t& attributes);

 private:
  uint16_t Seek(uint16_t handle, uint8_t origin, int32_t offset, uint32_t& position);

  pc::Machine& machine_;
};

// A read that fills the whole buffer, and a write that stores every byte: false when the call
// fails or moves fewer bytes.
bool ReadExactly(RunTimeFileCalls& files, uint16_t handle, std::span<uint8_t> buffer);
bool WriteExactly(RunTimeFileCalls& files, uint16_t handle, std::span<const uint8_t> bytes);

}  // namespace convert
