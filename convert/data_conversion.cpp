#include "convert/data_conversion.h"

namespace convert {

ConversionResult ConvertDataFiles(pc::Machine& machine, DirectoryBuffer& directory) {
  RunTimeFileCalls files(machine);
  ConversionPaths paths;
  if (const ConversionResult result = BuildConversionPaths(files, directory, paths)) return result;
  if (const ConversionResult result = ConvertLog(files, paths)) return result;
  if (const ConversionResult result = ConvertUserFile(files, paths)) return result;
  return ConvertSettingsFile(files, paths);
}

}  // namespace convert
