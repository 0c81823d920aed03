/*
 * Loads a console font in two steps: the whole file is read through zlib into memory, then
 * ParsePsfFont reads the bytes. Failures come back as text in the result, each caller adding its
 * own context in front.
 */
#include "frontend/console_font.h"

#include <zlib.h>

#include <array>
#include <vector>

namespace frontend {

FontResult LoadPsfFont(const std::string& path) {
  // zlib reads a file that is not compressed as it is.
  gzFile file = gzopen(path.c_str(), "rb");
  if (file == nullptr) return {std::nullopt, "cannot open " + path};
  std::vector<uint8_t> data;
  std::array<uint8_t, 8192> chunk{};
  int n = 0;
  while ((n = gzread(file, chunk.data(), static_cast<unsigned>(chunk.size()))) > 0)
    data.insert(data.end(), chunk.begin(), chunk.begin() + n);
  // gzread gives 0 at the end and a negative count on an error, so the last count tells the two
  // apart.
  bool failed = n < 0;
  gzclose(file);
  if (failed) return {std::nullopt, "cannot read " + path};
  FontResult result = ParsePsfFont(data);
  if (!result.font) result.error = path + ": " + result.error;
  return result;
}

FontResult LoadConsoleFont() {
  FontResult result = LoadPsfFont(kConsoleFontPath);
  if (!result.font) {
    result.error = std::string("pictures need the 8x16 code page 437 console font ") +
                   kConsoleFontPath + " from the Debian package " + kConsoleFontPackage +
                   " (apt-get install " + kConsoleFontPackage + "): " + result.error;
  }
  return result;
}

}  // namespace frontend
