#pragma once

#include "convert/conversion_paths.h"
#include "convert/conversion_result.h"
#include "convert/run_time_file_calls.h"

namespace pc {
class Machine;
}

namespace convert {

// Brings an earlier installation's data files in the directory to the current format: the log,
// then the user file, then the settings file, each replaced through its temporary file. Stops at
// the first code other than 0; kAlreadyCurrent from the log means that the files were converted
// before, and nothing is touched. The directory buffer may end in an added backslash afterwards.
ConversionResult ConvertDataFiles(pc::Machine& machine, DirectoryBuffer& directory);

// The log: each record's name, date and time scrambled, or a first "SuperUser" record for an
// empty log. Codes 2, 5, 8, 11, 13, 14 and kAlreadyCurrent, for a log whose first record is not
// in the earlier format.
ConversionResult ConvertLog(RunTimeFileCalls& files, const ConversionPaths& paths);

// The user file: every record widened to nine fields. Codes 1, 4, 7, 10, 13, 14; 7 also for a
// file whose count is negative or whose length gives no fields, or more than nine, per record.
ConversionResult ConvertUserFile(RunTimeFileCalls& files, const ConversionPaths& paths);

// The settings file: one scrambled setting a line. Codes 3, 6, 9, 12, 14 (the old file cannot
// be deleted) and 13 (the rename fails); 9 also for a file of more than 2047 characters of text,
// or with a setting of more than 126 or with a character that a scrambled line cannot hold.
ConversionResult ConvertSettingsFile(RunTimeFileCalls& files, const ConversionPaths& paths);

}  // namespace convert
