#pragma once

#include <cstdint>

namespace convert {

// The result of the data-file conversion: 0 when all three files are converted, otherwise the
// code of the first failure. The installation shows the number to the user; 0 and
// kAlreadyCurrent both mean success.
using ConversionResult = uint16_t;

inline constexpr ConversionResult kConverted = 0;
inline constexpr ConversionResult kNoTemporaryName = 16;
// The log's first record is not in the earlier format: the files are taken to be converted already.
inline constexpr ConversionResult kAlreadyCurrent = 17;

// The codes of one file's conversion, step by step through the replace pattern.
struct ConversionCodes {
  ConversionResult open_failed;    // the data file cannot be opened
  ConversionResult create_failed;  // its temporary file cannot be created
  ConversionResult read_failed;    // length, read, or content that cannot be converted
  ConversionResult write_failed;   // a write fails or stores fewer bytes than given
  ConversionResult delete_failed;  // the old data file cannot be deleted
  ConversionResult rename_failed;  // the temporary file cannot take the data file's name
};

inline constexpr ConversionCodes kUserFileCodes = {1, 4, 7, 10, 13, 14};
inline constexpr ConversionCodes kLogCodes = {2, 5, 8, 11, 13, 14};
// The product reads 13 and 14 the other way round for the settings file.
inline constexpr ConversionCodes kSettingsCodes = {3, 6, 9, 12, 14, 13};

}  // namespace convert
