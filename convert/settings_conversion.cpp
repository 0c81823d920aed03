#include <algorithm>
#include <array>
#include <cstdint>
#include <string>

#include "convert/data_conversion.h"
#include "convert/dos_text.h"
#include "convert/replace_file.h"
#include "convert/settings_file.h"

namespace convert {
namespace {

constexpr std::size_t kReadChunkBytes = 512;

std::span<const uint8_t> AsBytes(std::string_view text) {
  return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

}  // namespace

ConversionResult ConvertSettingsFile(RunTimeFileCalls& files, const ConversionPaths& paths) {
  const ConversionCodes& codes = kSettingsCodes;
  return ReplaceThroughTemporary(
      files, paths.settings_file, paths.settings_temporary, codes,
      [&](uint16_t settings, uint16_t temporary) -> ConversionResult {
        uint32_t length_bytes = 0;
        if (files.Length(settings, length_bytes) != 0) return codes.read_failed;
        // Read in text mode, a piece at a time, so that a file far longer than a settings file
        // is refused without being held whole.
        DosTextDecoder decoder;
        std::array<uint8_t, kReadChunkBytes> chunk{};
        for (uint32_t left = length_bytes; left > 0 && !decoder.ended();) {
          const std::span<uint8_t> part(chunk.data(), std::min<std::size_t>(left, chunk.size()));
          std::size_t done = 0;
          if (files.Read(settings, part, done) != 0) return codes.read_failed;
          decoder.Feed(part.first(done));
          if (decoder.size() > kMaxSettingsTextChars) return codes.read_failed;
          if (done < part.size()) break;
          left -= static_cast<uint32_t>(done);
        }
        const ConvertedSettings converted = ConvertSettingsText(decoder.Finish());
        if (converted.problem != SettingsProblem::kNone) return codes.read_failed;
        for (const std::string& line : converted.lines) {
          const std::string on_disk = line + std::string(kDosLineEnd);
          if (!WriteExactly(files, temporary, AsBytes(on_disk))) return codes.write_failed;
        }
        return kConverted;
      });
}

}  // namespace convert
