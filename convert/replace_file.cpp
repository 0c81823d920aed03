#include "convert/replace_file.h"

namespace convert {

ConversionResult ReplaceThroughTemporary(DosFiles& files, std::string_view data_path,
                                         std::string_view temporary_path,
                                         const ConversionCodes& codes, const ConvertStep& convert) {
  uint16_t data = 0;
  if (files.OpenForReading(data_path, data) != 0) return codes.open_failed;
  uint16_t temporary = 0;
  if (files.Create(temporary_path, temporary) != 0) {
    files.Close(data);
    return codes.create_failed;
  }

  const ConversionResult result = convert(data, temporary);
  // Closing the temporary file writes out what DOS still holds of it; if that fails the new
  // content is incomplete.
  const bool stored = files.Close(temporary) == 0;
  files.Close(data);
  if (result != kConverted || !stored) {
    files.Delete(temporary_path);
    return result != kConverted ? result : codes.write_failed;
  }

  if (files.Delete(data_path) != 0) {
    files.Delete(temporary_path);
    return codes.delete_failed;
  }
  if (files.Rename(temporary_path, data_path) != 0) return codes.rename_failed;
  return kConverted;
}

}  // namespace convert
