#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

#include "convert/conversion_result.h"
#include "convert/run_time_file_calls.h"

namespace convert {

// Reads the data file (data_handle) and writes its new content to the temporary file
// (temporary_handle); returns 0 or the code that ends the conversion.
using ConvertStep =
    std::function<ConversionResult(uint16_t data_handle, uint16_t temporary_handle)>;

// A data file is never rewritten in place. It is opened for reading, the temporary file is
// created, and convert writes the new content. Any code from convert removes the temporary file
// and leaves the data file as it was; after a complete conversion the data file is deleted and
// the temporary file takes its name. The codes say which step failed. When the rename fails the
// data file is gone and the temporary file holds the only copy of the data: its content is
// copied under the data file's name, and the temporary file is removed only once that copy is
// whole (else it stays, and nothing half-written takes the data file's name).
ConversionResult ReplaceThroughTemporary(RunTimeFileCalls& files, std::string_view data_path,
                                         std::string_view temporary_path,
                                         const ConversionCodes& codes, const ConvertStep& convert);

}  // namespace convert
