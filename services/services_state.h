#pragma once

// The program-wide state of QVCOPY's DOS services: the one error state, the service frame with
// its critical-error handler, the shared buffers, the text buffer of the line arrays and the
// exit code with its INT 21h hook. QVCOPY's program object owns one; every service takes it.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "pc/machine.h"
#include "pc/memory.h"

namespace services {

inline constexpr size_t kWorkBufferBytes = 66;
inline constexpr size_t kFindRecordBytes = 43;
inline constexpr size_t kFindAttributeOffset = 21;
inline constexpr size_t kFindSizeOffset = 26;
inline constexpr size_t kFindNameOffset = 30;
inline constexpr size_t kFindNameBytes = 13;

// What ExitCodeHook needs when it ends the program. The hook is still in place when the run
// time's normal end issues 4Ch after the program's own objects are gone, so this lives in a
// block of its own that the hook shares, as a DOS program keeps such data in its code segment.
struct ExitCodeCell {
  uint8_t exit_code = 0;
  bool hook_installed = false;
  pc::FarPtr saved_int21;
};

struct Services {
  Services(pc::Machine& machine, uint16_t psp)
      : machine(machine), psp(psp), exit(std::make_shared<ExitCodeCell>()) {}
  Services(const Services&) = delete;
  Services& operator=(const Services&) = delete;

  pc::Machine& machine;
  uint16_t psp;  // owner of the program's interrupt handlers

  // Error state and service frame.
  uint16_t service_error = 0;  // ServiceError
  bool critical_error = false;
  uint8_t dos_major = 0;
  // Resume point: the number of running frames whose exit path a critical error jumps to.
  int resume_frames = 0;
  pc::FarPtr saved_int24;
  std::optional<pc::FarPtr> critical_handler;  // CriticalErrorHandler's address, once registered

  // Shared buffers.
  std::array<uint8_t, kWorkBufferBytes> work_buffer{};  // WorkBuffer
  std::array<uint8_t, kFindRecordBytes> find_record{};  // FindRecord

  // TextBuffer: the bytes of one text file, an even number of them; empty when released.
  std::vector<uint8_t> text_buffer;

  // ExitCode, the hook-installed flag and the saved INT 21h vector.
  std::shared_ptr<ExitCodeCell> exit;

  // The console's free string storage and free memory, in bytes. Unset counts as none free.
  std::function<uint32_t()> free_string_storage;
  std::function<uint32_t()> free_memory;
};

}  // namespace services
