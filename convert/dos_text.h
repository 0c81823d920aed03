#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace convert {

// DOS text files: lines end with CR LF on disk, and an end-of-file mark ends the text.
inline constexpr uint8_t kEndOfFileMark = 26;
inline constexpr std::string_view kDosLineEnd = "\r\n";

// Turns the bytes of a file read in text mode into its text, as a C run time's text-mode read
// does: a CR directly before an LF is dropped, a CR elsewhere is kept, and nothing from the
// first end-of-file mark on is text. The bytes may come in pieces of any size; a CR at the end
// of one piece waits for the next.
class DosTextDecoder {
 public:
  void Feed(std::span<const uint8_t> raw);
  // The whole text; a CR still waiting at the end of the file is part of it.
  std::string Finish();

  bool ended() const { return ended_; }
  // Characters decoded so far.
  std::size_t size() const { return text_.size() + (pending_cr_ ? 1 : 0); }

 private:
  std::string text_;
  bool pending_cr_ = false;
  bool ended_ = false;
};

// The text decoded from a whole file's bytes.
std::string DecodeDosText(std::span<const uint8_t> raw);

}  // namespace convert
