#include "convert/dos_text.h"

#include <utility>

namespace convert {

void DosTextDecoder::Feed(std::span<const uint8_t> raw) {
  for (const uint8_t byte : raw) {
    if (ended_) return;
    if (pending_cr_) {
      pending_cr_ = false;
      if (byte != '\n') text_.push_back('\r');
    }
    if (byte == kEndOfFileMark) {
      ended_ = true;
    } else if (byte == '\r') {
      pending_cr_ = true;
    } else {
      text_.push_back(static_cast<char>(byte));
    }
  }
}

std::string DosTextDecoder::Finish() {
  if (pending_cr_) text_.push_back('\r');
  pending_cr_ = false;
  return std::move(text_);
}

std::string DecodeDosText(std::span<const uint8_t> raw) {
  DosTextDecoder decoder;
  decoder.Feed(raw);
  return decoder.Finish();
}

}  // namespace convert
