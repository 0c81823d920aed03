#pragma once

// Line arrays and the buffer routines that split a text file's bytes into lines and join lines
// back into bytes. None of them calls DOS.
//
// Text as read: the bytes up to the last byte that is not NUL, without an end-of-file mark (26)
// in that last place. A line runs up to the next CR; the CR and the one byte after it, whatever
// it is, end the line. Text after the last line end is one more line.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "services/services_state.h"

namespace services {

// Element i holds line i, without its line end; lines start at element 1. Element 0 exists for
// the caller's use and is never read or written here. Elements that hold no line are empty.
using LineArray = std::vector<std::string>;

// The highest element that can hold a line; 0 when the array has none.
size_t UpperBound(const LineArray& lines);

// The number of lines in bytes: 0 for none; otherwise 1 plus the number of CRs, not counting a
// CR that is the last byte or is followed only by a final LF.
uint16_t CountLines(std::span<const uint8_t> bytes);

// One past the last text byte in bytes; 0 when they hold no text.
size_t TextEnd(std::span<const uint8_t> bytes);

// The length of the line starting at position, up to the next CR or to end (one past the last
// text byte); moves position past that CR and the byte after it (or to end).
size_t NextLineLength(std::span<const uint8_t> bytes, size_t& position, size_t end);

// Copies count lines from bytes into elements 1 to count, each as many bytes as its element is
// long already, stepping over the two bytes of each line end.
void CopyLinesOut(LineArray& lines, std::span<const uint8_t> bytes, size_t count);

// The last non-empty element, searched from the upper bound down to 1; 0 when all are empty.
size_t LastUsedLine(const LineArray& lines);

// The sum of the lengths of elements 1 to count, plus 2 for each.
uint32_t JoinedSize(const LineArray& lines, size_t count);

// Copies elements 1 to count into out, each followed by CR LF; out holds JoinedSize bytes.
void JoinLines(const LineArray& lines, std::span<uint8_t> out, size_t count);

// Splits TextBuffer into elements 1 onward. Sets ServiceError to 0, or to 100 when the text has
// more lines than the array can hold; the array is then unchanged.
void BufferToLines(Services& s, LineArray& lines);

}  // namespace services
