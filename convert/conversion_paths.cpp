#include "convert/conversion_paths.h"

#include <algorithm>
#include <optional>

namespace convert {
namespace {

constexpr std::size_t kNumberDigits = 6;
constexpr int kMaxTemporaryNumbers = 1000;
constexpr uint16_t kFileNotFound = 2;
constexpr uint16_t kPathNotFound = 3;
constexpr std::size_t kLongestName =
    std::max({kUserFileName.size(), kLogFileName.size(), kSettingsFileName.size(),
              kTemporaryNameTemplate.size()});

std::string TemporaryName(int number) {
  std::string name(kTemporaryNameTemplate);
  const std::size_t first = name.find('X');
  for (std::size_t i = first + kNumberDigits; i-- > first;) {
    name[i] = static_cast<char>('0' + number % 10);
    number /= 10;
  }
  return name;
}

// The first number from `from` on whose name is not in use in the directory, or nothing when
// none is free or the drive cannot tell.
std::optional<int> FreeTemporaryNumber(DosFiles& files, std::string_view prefix, int from) {
  for (int number = from; number < kMaxTemporaryNumbers; ++number) {
    uint16_t attributes = 0;
    const uint16_t error =
        files.Attributes(std::string(prefix) + TemporaryName(number), attributes);
    if (error == kFileNotFound || error == kPathNotFound) return number;
    if (error != 0) return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace

ConversionResult BuildConversionPaths(DosFiles& files, DirectoryBuffer& directory,
                                      ConversionPaths& paths) {
  const auto end = std::find(directory.begin(), directory.end(), '\0');
  std::string prefix(directory.begin(), end);
  const bool add_backslash = !prefix.empty() && prefix.back() != '\\';
  if (add_backslash) prefix.push_back('\\');
  if (prefix.size() + kLongestName > kMaxPathChars) return kNoTemporaryName;

  std::array<std::string, 3> temporary;
  int number = 0;
  for (std::string& name : temporary) {
    const std::optional<int> free = FreeTemporaryNumber(files, prefix, number);
    if (!free) return kNoTemporaryName;
    name = TemporaryName(*free);
    number = *free + 1;
  }

  if (add_backslash) {
    directory[prefix.size() - 1] = '\\';
    directory[prefix.size()] = '\0';
  }
  paths.user_file = prefix + std::string(kUserFileName);
  paths.log_file = prefix + std::string(kLogFileName);
  paths.settings_file = prefix + std::string(kSettingsFileName);
  paths.user_temporary = prefix + temporary[0];
  paths.log_temporary = prefix + temporary[1];
  paths.settings_temporary = prefix + temporary[2];
  return kConverted;
}

}  // namespace convert
