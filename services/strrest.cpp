/*
 * Splits text in two passes and joins it in three steps. BufferToLines trims the bytes with
 * TextEnd, walks them with NextLineLength to count the lines, sizes the elements and lets
 * CopyLinesOut fill them. For the way back, the caller takes the count from LastUsedLine, the
 * buffer size from JoinedSize and the bytes from JoinLines. CountLines looks at the raw bytes, so
 * it can exceed the number of lines delivered.
 */
#include "services/strrest.h"

#include <algorithm>

#include "services/error_state.h"

namespace services {

namespace {

constexpr uint8_t kCr = 13;
constexpr uint8_t kLf = 10;
constexpr uint8_t kEndOfFile = 26;

}  // namespace

size_t UpperBound(const LineArray& lines) {
  return lines.empty() ? 0 : lines.size() - 1;
}

uint16_t CountLines(std::span<const uint8_t> bytes) {
  const size_t n = bytes.size();
  if (n == 0) return 0;
  // In "A\r\nB\r\n" the CR at 1 raises the count to 2, and the CR at 4 does not, as only the final
  // LF follows it.
  uint32_t count = 1;
  for (size_t i = 0; i < n; ++i) {
    if (bytes[i] != kCr) continue;
    const bool last = i + 1 == n;
    const bool before_final_lf = i + 2 == n && bytes[i + 1] == kLf;
    if (!last && !before_final_lf) ++count;
  }
  return static_cast<uint16_t>(std::min<uint32_t>(count, 0xFFFF));
}

size_t TextEnd(std::span<const uint8_t> bytes) {
  size_t end = bytes.size();
  while (end > 0 && bytes[end - 1] == 0) --end;
  // The NULs must go first, since padding can follow the mark. Only one mark is dropped.
  if (end > 0 && bytes[end - 1] == kEndOfFile) --end;
  return end;
}

size_t NextLineLength(std::span<const uint8_t> bytes, size_t& position, size_t end) {
  end = std::min(end, bytes.size());
  const size_t start = std::min(position, end);
  size_t at = start;
  while (at < end && bytes[at] != kCr) ++at;
  // With a CR as the last text byte this gives end + 1, so callers must test position < end, not
  // equality.
  position = at < end ? at + 2 : end;
  return at - start;
}

void CopyLinesOut(LineArray& lines, std::span<const uint8_t> bytes, size_t count) {
  count = std::min(count, UpperBound(lines));
  size_t at = 0;
  for (size_t i = 1; i <= count; ++i) {
    std::string& line = lines[i];
    const size_t from = std::min(at, bytes.size());
    const size_t n = std::min(line.size(), bytes.size() - from);
    std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(from), n, line.begin());
    // The next start comes from the element's length, not from a search for CR, so the elements
    // must already be sized from these same bytes.
    at = from + line.size() + 2;
  }
}

size_t LastUsedLine(const LineArray& lines) {
  // The index is unsigned, so the loop stops at 1 and never counts below 0.
  for (size_t i = UpperBound(lines); i >= 1; --i)
    if (!lines[i].empty()) return i;
  return 0;
}

uint32_t JoinedSize(const LineArray& lines, size_t count) {
  count = std::min(count, UpperBound(lines));
  uint32_t total = 0;
  for (size_t i = 1; i <= count; ++i) total += static_cast<uint32_t>(lines[i].size()) + 2;
  return total;
}

void JoinLines(const LineArray& lines, std::span<uint8_t> out, size_t count) {
  count = std::min(count, UpperBound(lines));
  size_t at = 0;
  for (size_t i = 1; i <= count && at < out.size(); ++i) {
    const std::string& line = lines[i];
    const size_t n = std::min(line.size(), out.size() - at);
    std::copy_n(line.begin(), n, out.begin() + static_cast<std::ptrdiff_t>(at));
    at += n;
    if (at < out.size()) out[at++] = kCr;
    if (at < out.size()) out[at++] = kLf;
  }
}

void BufferToLines(Services& s, LineArray& lines) {
  SetDosError(s, kNoError);
  std::span<const uint8_t> bytes = s.text_buffer;
  const size_t end = TextEnd(bytes);
  size_t count = 0;
  // This pass only counts, so a refusal comes before any element is changed.
  for (size_t position = 0; position < end; ++count) NextLineLength(bytes, position, end);
  if (count > UpperBound(lines)) {
    SetDosError(s, kInsufficientElements);
    return;
  }
  size_t position = 0;
  for (size_t i = 1; i <= count; ++i)
    lines[i] = std::string(NextLineLength(bytes, position, end), ' ');
  CopyLinesOut(lines, bytes, count);
}

}  // namespace services
