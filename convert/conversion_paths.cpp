#include "convert/conversion_paths.h"

#include <algorithm>
#include <optional>

namespace convert {
namespace {

constexpr int kMaxTemporaryNumbers = 1000;
constexpr uint16_t kFileNotFound = 2;
constexpr uint16_t kPathNotFound = 3;
constexpr std::size_t kLongestName =
    std::max({kUserFileName.size(), kLogFileName.size(), kSettingsFileName.size(),
              kTemporaryNameTemplate.size()});

// Whose temporary file a name is: the first of the six X's is the owner's digit.
enum class Owner { kUserFile = 1, kLog = 2, kSettings = 3 };
constexpr std::array<Owner, 3> kOwners = {Owner::kUserFile, Owner::kLog, Owner::kSettings};

std::string_view OwnersFile(Owner owner) {
  switch (owner) {
    case Owner::kUserFile:
      return kUserFileName;
    case Owner::kLog:
      return kLogFileName;
    case Owner::kSettings:
      break;
  }
  return kSettingsFileName;
}

// "fn", the owner's digit and the number in five digits.
std::string TemporaryName(Owner owner, int number) {
  std::string name(kTemporaryNameTemplate);
  std::size_t at = name.find('X');
  name[at] = static_cast<char>('0' + static_cast<int>(owner));
  for (std::size_t i = name.size(); i-- > at + 1;) {
    name[i] = static_cast<char>('0' + number % 10);
    number /= 10;
  }
  return name;
}

bool NotThere(uint16_t error) {
  return error == kFileNotFound || error == kPathNotFound;
}

// The first number whose name is not in use in the directory, or nothing when none is free or
// the drive cannot tell.
std::optional<int> FreeTemporaryNumber(RunTimeFileCalls& files, std::string_view prefix,
                                       Owner owner) {
  for (int number = 0; number < kMaxTemporaryNumbers; ++number) {
    uint16_t attributes = 0;
    const uint16_t error =
        files.Attributes(std::string(prefix) + TemporaryName(owner, number), attributes);
    if (NotThere(error)) return number;
    if (error != 0) return std::nullopt;
  }
  return std::nullopt;
}

std::string Prefix(std::string_view directory) {
  std::string prefix(directory.substr(0, directory.find('\0')));
  if (!prefix.empty() && prefix.back() != '\\') prefix.push_back('\\');
  return prefix;
}

}  // namespace

ConversionResult BuildConversionPaths(RunTimeFileCalls& files, DirectoryBuffer& directory,
                                      ConversionPaths& paths) {
  const auto end = std::find(directory.begin(), directory.end(), '\0');
  std::string prefix(directory.begin(), end);
  const bool add_backslash = !prefix.empty() && prefix.back() != '\\';
  if (add_backslash) prefix.push_back('\\');
  if (prefix.size() + kLongestName > kMaxPathChars) return kNoTemporaryName;

  std::array<std::string, 3> temporary;
  for (std::size_t i = 0; i < kOwners.size(); ++i) {
    const std::optional<int> free = FreeTemporaryNumber(files, prefix, kOwners[i]);
    if (!free) return kNoTemporaryName;
    temporary[i] = TemporaryName(kOwners[i], *free);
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

void ClearStoppedConversion(RunTimeFileCalls& files, std::string_view directory) {
  const std::string prefix = Prefix(directory);
  for (Owner owner : kOwners) {
    const std::string data = prefix + std::string(OwnersFile(owner));
    // A conversion takes the first free number, so what a stopped one left lies among the
    // numbers in use from 0.
    for (int number = 0; number < kMaxTemporaryNumbers; ++number) {
      const std::string temporary = prefix + TemporaryName(owner, number);
      uint16_t attributes = 0;
      if (files.Attributes(temporary, attributes) != 0) break;
      if (NotThere(files.Attributes(data, attributes))) {
        files.Rename(temporary, data);
      } else {
        files.Delete(temporary);
      }
    }
  }
}

}  // namespace convert
