#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

#include "convert/conversion_result.h"
#include "convert/run_time_file_calls.h"

namespace convert {

// The installation hands over the target directory in a buffer of 128 characters, NUL after the
// path up to the end, so that a backslash can be appended in place.
inline constexpr std::size_t kDirectoryBufferChars = 128;
using DirectoryBuffer = std::array<char, kDirectoryBufferChars>;

// Each path of the conversion, with its NUL, must fit a buffer of 95 characters.
inline constexpr std::size_t kPathBufferChars = 95;
inline constexpr std::size_t kMaxPathChars = kPathBufferChars - 1;

inline constexpr std::string_view kUserFileName = "QVUSERS.DBF";
inline constexpr std::string_view kLogFileName = "QVLOG";
inline constexpr std::string_view kSettingsFileName = "QVPROF";
// The six X's are replaced by the digit of the file whose temporary file it is (1 the user file,
// 2 the log, 3 the settings file) and a number in five digits that gives a name not in use.
inline constexpr std::string_view kTemporaryNameTemplate = "fnXXXXXX";

struct ConversionPaths {
  std::string user_file;
  std::string log_file;
  std::string settings_file;
  std::string user_temporary;
  std::string log_temporary;
  std::string settings_temporary;
};

// Fills the six paths: the directory, with a backslash appended in its buffer when it does not
// end in one, followed by each name; an empty directory gives the bare names, in the current
// directory. The three temporary names are different from each other and from every file in
// that directory. Returns 0, or kNoTemporaryName (and changes nothing) when no unused name is
// found or a path would not fit its buffer.
ConversionResult BuildConversionPaths(RunTimeFileCalls& files, DirectoryBuffer& directory,
                                      ConversionPaths& paths);

// What a conversion that was stopped part-way (DOS's own "Abort" to a critical error) left in
// the directory. A temporary file whose data file is there holds a copy or half of one: it is
// deleted. One whose data file is missing was stopped between the delete and the rename, so it
// holds the whole converted file, the only copy: it takes the data file's name. Nothing is
// reported; a call that fails leaves the rest as it is.
void ClearStoppedConversion(RunTimeFileCalls& files, std::string_view directory);

}  // namespace convert
