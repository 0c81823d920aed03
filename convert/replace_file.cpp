#include "convert/replace_file.h"

#include <span>
#include <vector>

namespace convert {

namespace {

// Copies a file whole under another name; false (and nothing left under `to`) when it cannot.
bool CopyWhole(RunTimeFileCalls& files, std::string_view from, std::string_view to) {
  uint16_t source = 0;
  if (files.OpenForReading(from, source) != 0) return false;
  uint16_t copy = 0;
  if (files.Create(to, copy) != 0) {
    files.Close(source);
    return false;
  }
  std::vector<uint8_t> buffer(4096);
  bool whole = true;
  for (;;) {
    std::size_t got = 0;
    if (files.Read(source, buffer, got) != 0) {
      whole = false;
      break;
    }
    if (got == 0) break;
    if (!WriteExactly(files, copy, std::span(buffer).first(got))) {
      whole = false;
      break;
    }
  }
  whole &= files.Close(copy) == 0;
  files.Close(source);
  if (!whole) files.Delete(to);
  return whole;
}

}  // namespace

ConversionResult ReplaceThroughTemporary(RunTimeFileCalls& files, std::string_view data_path,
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
  if (files.Rename(temporary_path, data_path) == 0) return kConverted;
  // The data file is gone and the temporary file holds the only copy of its new content: it is
  // copied under the data file's name, and the temporary file goes once that copy is whole. The
  // conversion still stops here with its code.
  if (CopyWhole(files, temporary_path, data_path)) files.Delete(temporary_path);
  return codes.rename_failed;
}

}  // namespace convert
