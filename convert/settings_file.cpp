#include "convert/settings_file.h"

#include <algorithm>

#include "convert/scrambler.h"

namespace convert {
namespace {

bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

bool IsKeyChar(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

bool IsValueChar(char c) {
  const auto code = static_cast<unsigned char>(c);
  return code >= 33 && code <= 126;
}

int WidthOf(std::string_view text) {
  return static_cast<int>(text.size());
}

bool IsScrambledSetting(std::string_view line) {
  if (line.size() > kMaxSettingChars) return false;
  const std::string setting = Unscramble(line, WidthOf(line));
  return setting.size() == line.size() && IsPlainSetting(setting);
}

std::string RaisedInConversion(std::string setting) {
  return setting == kShortPasswordLength ? std::string(kRaisedPasswordLength) : setting;
}

}  // namespace

std::vector<std::string> SettingWords(std::string_view text) {
  std::vector<std::string> words;
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && IsBlank(text[i])) ++i;
    const std::size_t start = i;
    while (i < text.size() && !IsBlank(text[i])) ++i;
    if (i > start) words.emplace_back(text.substr(start, i - start));
  }
  return words;
}

bool IsPlainSetting(std::string_view text) {
  const std::size_t equals = text.find('=');
  if (equals == 0 || equals == std::string_view::npos) return false;
  const std::string_view key = text.substr(0, equals);
  const std::string_view value = text.substr(equals + 1);
  return std::all_of(key.begin(), key.end(), IsKeyChar) &&
         std::all_of(value.begin(), value.end(), IsValueChar);
}

std::optional<DataFormat> DetectSettingsFormat(std::span<const std::string> words) {
  const auto every = [&](auto test) {
    return std::all_of(words.begin(), words.end(),
                       [&](const std::string& word) { return test(word); });
  };
  if (every(IsPlainSetting)) return DataFormat::kEarlier;
  if (every(IsScrambledSetting)) return DataFormat::kCurrent;
  return std::nullopt;
}

std::vector<std::string> PlainSettings(std::span<const std::string> words, DataFormat format) {
  std::vector<std::string> settings;
  for (const std::string& word : words) {
    settings.push_back(format == DataFormat::kCurrent ? Unscramble(word, WidthOf(word)) : word);
  }
  return settings;
}

bool IsStorableSetting(std::string_view setting) {
  return setting.size() <= kMaxSettingChars &&
         std::all_of(setting.begin(), setting.end(), [](char c) {
           const auto code = static_cast<unsigned char>(c);
           return code >= 33 && code <= 160 && code != 128;
         });
}

ConvertedSettings ConvertSettingsText(std::string_view text) {
  if (text.size() > kMaxSettingsTextChars) return {SettingsProblem::kTextTooLong, {}};
  const std::vector<std::string> words = SettingWords(text);
  for (const std::string& word : words) {
    if (word.size() > kMaxSettingChars) return {SettingsProblem::kSettingTooLong, {}};
    if (!IsStorableSetting(word)) return {SettingsProblem::kNotStorable, {}};
  }
  const DataFormat format = DetectSettingsFormat(words).value_or(DataFormat::kEarlier);
  ConvertedSettings converted;
  for (std::string& setting : PlainSettings(words, format)) {
    const std::string raised = RaisedInConversion(std::move(setting));
    converted.lines.push_back(Scramble(raised, WidthOf(raised)));
  }
  return converted;
}

std::string FreshInstallSetting(std::string_view setting, bool colour_monitor,
                                std::string_view target_dir) {
  if (setting.starts_with(kColourModeKey)) {
    return std::string(kColourModeKey) + (colour_monitor ? '1' : '0');
  }
  if (setting.starts_with(kPassDirKey)) return std::string(kPassDirKey) + std::string(target_dir);
  if (setting.starts_with(kShortPasswordLength)) return std::string(kRaisedPasswordLength);
  return std::string(setting);
}

std::vector<std::string> AdaptSettingsLines(std::span<const std::string> lines, bool colour_monitor,
                                            std::string_view target_dir) {
  std::vector<std::string> adapted;
  for (const std::string& line : lines) {
    std::string kept = line;
    if (line.size() <= kMaxSettingChars) {
      const std::string setting = Unscramble(line, WidthOf(line));
      const std::string changed = FreshInstallSetting(setting, colour_monitor, target_dir);
      if (changed != setting && IsStorableSetting(changed)) {
        kept = Scramble(changed, WidthOf(changed));
      }
    }
    adapted.push_back(std::move(kept));
  }
  return adapted;
}

}  // namespace convert
