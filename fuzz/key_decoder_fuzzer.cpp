// The terminal key decoder: any bytes, cut off anywhere, give BIOS keys or the menu; once the
// pending part is flushed the decoder is back at rest, and a plain letter typed next is that
// letter.

#include <cstdint>
#include <vector>

#include "frontend/terminal/terminal_key_decoder.h"
#include "fuzz/fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  frontend::KeyDecoder decoder;
  std::vector<frontend::TerminalKey> keys;
  for (size_t i = 0; i < size; ++i) {
    // A byte of 0xFF in the input stands for the escape timeout running out here.
    if (data[i] == 0xFF && i + 1 < size && data[i + 1] == 0xFF) {
      decoder.Flush(keys);
      QV_FUZZ_CHECK(!decoder.pending());
      ++i;
      continue;
    }
    decoder.Feed(data[i], keys);
  }
  decoder.Flush(keys);
  QV_FUZZ_CHECK(!decoder.pending());
  for (const frontend::TerminalKey& key : keys) {
    if (key.kind == frontend::TerminalKey::Kind::kMenu) continue;
    // Every key has a scan code or a character (text outside ASCII comes with scan code 00h).
    QV_FUZZ_CHECK((key.bios >> 8) != 0 || (key.bios & 0xFF) != 0);
  }

  std::vector<frontend::TerminalKey> next;
  decoder.Feed('q', next);
  QV_FUZZ_CHECK(next.size() == 1 && next.front().kind == frontend::TerminalKey::Kind::kBios &&
                next.front().bios == 0x1071);
  QV_FUZZ_CHECK(!decoder.pending());
  return 0;
}
