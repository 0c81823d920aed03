#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "convert/data_format.h"

namespace convert {

// The settings file QVPROF. Each setting has the form key "=" value.
//
// Current format: one setting a line, scrambled at a width equal to its own length, so a line
// holds the characters 33 to 160 only and is unscrambled at the width of its length.
// Earlier format: plain settings separated by white space, at most 2047 characters of text.
inline constexpr std::size_t kMaxSettingsTextChars = 2047;
// The product reads lines of at most this many characters.
inline constexpr std::size_t kMaxSettingChars = 126;

inline constexpr std::string_view kColourModeKey = "colorMode=";
inline constexpr std::string_view kPassDirKey = "qvpassDir=";
inline constexpr std::string_view kShortPasswordLength = "minPasswordLen=3";
inline constexpr std::string_view kRaisedPasswordLength = "minPasswordLen=4";

// The words of a text separated by blanks, tabs and line ends, in their order.
std::vector<std::string> SettingWords(std::string_view text);

// A plain setting: a key of letters, digits and "_", an "=", and a value of printable ASCII
// characters without blanks.
bool IsPlainSetting(std::string_view text);

// The format of a settings file's words: earlier when every word is a plain setting, current
// when every word unscrambles at its own length to a plain setting of that length. Nothing when
// the words fit neither. A file without words fits both and is reported as earlier.
std::optional<DataFormat> DetectSettingsFormat(std::span<const std::string> words);

// The settings held by a file's words: the words themselves in the earlier format, unscrambled
// in the current one.
std::vector<std::string> PlainSettings(std::span<const std::string> words, DataFormat format);

// A setting that a scrambled line holds exactly: at most kMaxSettingChars characters, each from
// 33 to 160 but not 128, which ends an unscrambled text.
bool IsStorableSetting(std::string_view setting);

// Turning a settings file's text into lines of the current format.
enum class SettingsProblem {
  kNone,
  kTextTooLong,     // more than kMaxSettingsTextChars characters
  kSettingTooLong,  // a word of more than kMaxSettingChars characters
  kNotStorable,     // a word with a character that a scrambled line cannot hold
};
struct ConvertedSettings {
  SettingsProblem problem = SettingsProblem::kNone;
  std::vector<std::string> lines;  // scrambled, without line ends; empty on a problem
};
// Every word becomes one scrambled line, and the word "minPasswordLen=3" becomes
// "minPasswordLen=4". A file already in the current format keeps its settings (with the same
// rule applied) instead of being scrambled a second time.
ConvertedSettings ConvertSettingsText(std::string_view text);

// The settings a fresh installation sets, applied to one plain setting: "colorMode=" gets the
// display's digit, "qvpassDir=" the target directory, and a setting beginning with
// "minPasswordLen=3" becomes "minPasswordLen=4". Other settings come back unchanged.
std::string FreshInstallSetting(std::string_view setting, bool colour_monitor,
                                std::string_view target_dir);

// The same for the scrambled lines of a copied settings file, as the installation rewrites it:
// each line is unscrambled at its length, changed by FreshInstallSetting and scrambled at its
// new length. A line that no rule changes is kept as it is, and so is a line longer than
// kMaxSettingChars, or one whose new setting would not be storable.
std::vector<std::string> AdaptSettingsLines(std::span<const std::string> lines, bool colour_monitor,
                                            std::string_view target_dir);

}  // namespace convert
