// The line arrays of the DOS services: a text file's bytes, as LoadTextFile leaves them in the
// text buffer, split into as many lines as CountLines promised at most, none holding a CR; an
// array one element too small is refused and left alone; the lines joined as SaveTextFile
// writes them read back as the same lines.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "pc/machine.h"
#include "pc/programs.h"
#include "services/error_state.h"
#include "services/services_state.h"
#include "services/strrest.h"

namespace {

// The text buffer as LoadTextFile fills it: the file's bytes and a NUL to make their number even.
void FillBuffer(services::Services& s, std::span<const uint8_t> bytes) {
  s.text_buffer.assign(bytes.begin(), bytes.end());
  if (s.text_buffer.size() % 2 != 0) s.text_buffer.push_back(0);
}

services::LineArray Split(services::Services& s, std::span<const uint8_t> bytes, uint16_t& count) {
  count = services::CountLines(bytes);
  FillBuffer(s, bytes);
  services::LineArray lines(size_t{count} + 1);
  services::BufferToLines(s, lines);
  QV_FUZZ_CHECK(services::DosErrorCode(s) == services::kNoError);
  return lines;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 0xFFFF) return 0;  // the loader refuses files of 64 KB and more
  // A function-local static against the rule, on purpose: libFuzzer's entry point has no state
  // of its own to keep a PC in, and a PC per input makes fuzzing about 35 times slower (0.7 ms
  // to build one under the fuzz build's sanitizers, against 20 us for the checks of an input).
  // The line calls never touch the PC: their state is the services object made for each input,
  // so one PC serves every input of the run and no input's state reaches the next.
  static pc::Machine machine(pc::MachineConfig{}, pc::ProgramRegistry{});
  services::Services s(machine, 0);
  const std::span<const uint8_t> bytes(data, size);

  uint16_t count = 0;
  const services::LineArray lines = Split(s, bytes, count);
  size_t delivered = 0;
  for (size_t i = 1; i < lines.size(); ++i) {
    QV_FUZZ_CHECK(lines[i].find('\r') == std::string::npos);
    if (!lines[i].empty()) delivered = i;
  }
  QV_FUZZ_CHECK(services::LastUsedLine(lines) == delivered);

  // The number of lines BufferToLines needs, found by shrinking the array until it refuses.
  if (count > 0) {
    services::LineArray small(count, "x");
    FillBuffer(s, bytes);
    services::BufferToLines(s, small);
    if (services::DosErrorCode(s) != services::kNoError) {
      QV_FUZZ_CHECK(services::DosErrorCode(s) == services::kInsufficientElements);
      QV_FUZZ_CHECK(small == services::LineArray(count, "x"));
    }
  }

  const uint32_t joined_size = services::JoinedSize(lines, delivered);
  std::vector<uint8_t> joined(joined_size);
  services::JoinLines(lines, joined, delivered);
  QV_FUZZ_CHECK(services::CountLines(joined) == delivered);
  uint16_t count_again = 0;
  const services::LineArray again = Split(s, joined, count_again);
  QV_FUZZ_CHECK(count_again == delivered);
  for (size_t i = 1; i <= delivered; ++i) QV_FUZZ_CHECK(again[i] == lines[i]);
  return 0;
}
