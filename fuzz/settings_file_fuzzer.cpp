// The settings decoder behind qvpc inspect and the conversion of its text: the text decodes the
// same whole or a byte at a time; the settings of a file in either format are plain settings;
// every converted line is a scrambled line that unscrambles to its setting, and a setting in
// the current format comes through unchanged unless the conversion raises it.

#include <algorithm>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "convert/dos_text.h"
#include "convert/scrambler.h"
#include "convert/settings_file.h"
#include "fuzz/fuzz_check.h"

namespace {

std::string Raised(const std::string& setting) {
  return setting == convert::kShortPasswordLength ? std::string(convert::kRaisedPasswordLength)
                                                  : setting;
}

bool ScrambledChars(const std::string& line) {
  return std::all_of(line.begin(), line.end(), [](char c) {
    const auto byte = static_cast<uint8_t>(c);
    return byte >= 33 && byte <= 160;
  });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> bytes(data, size);
  const std::string text = convert::DecodeDosText(bytes);
  convert::DosTextDecoder pieces;
  for (size_t i = 0; i < size && !pieces.ended(); ++i) pieces.Feed(bytes.subspan(i, 1));
  QV_FUZZ_CHECK(pieces.Finish() == text);

  const std::vector<std::string> words = convert::SettingWords(text);
  const std::optional<convert::DataFormat> format = convert::DetectSettingsFormat(words);
  std::vector<std::string> plain;
  if (format) {
    plain = convert::PlainSettings(words, *format);
    QV_FUZZ_CHECK(plain.size() == words.size());
    for (const std::string& setting : plain) QV_FUZZ_CHECK(convert::IsPlainSetting(setting));
  }

  const convert::ConvertedSettings converted = convert::ConvertSettingsText(text);
  if (converted.problem != convert::SettingsProblem::kNone) {
    QV_FUZZ_CHECK(converted.lines.empty());
    return 0;
  }
  QV_FUZZ_CHECK(converted.lines.size() == words.size());
  for (size_t i = 0; i < words.size(); ++i) {
    const std::string& line = converted.lines[i];
    QV_FUZZ_CHECK(ScrambledChars(line));
    const std::string setting =
        Raised(format == convert::DataFormat::kCurrent ? plain[i] : words[i]);
    QV_FUZZ_CHECK(convert::Unscramble(line, static_cast<int>(line.size())) == setting);
    if (format == convert::DataFormat::kCurrent && setting == plain[i]) {
      QV_FUZZ_CHECK(line == words[i]);
    }
  }
  return 0;
}
