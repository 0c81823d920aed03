// The files a run writes (--screen, --log, --cast, ...): checked before the run starts, so that
// a path that cannot be written stops qvpc before anyone works through a run, and written whole
// after it. Both say why a path cannot be written in the system's words ("Permission denied").
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace frontend {

// "cannot write PATH: REASON", the one wording of every output file's failure.
std::string CannotWrite(const std::filesystem::path& path, std::string_view reason);

// Empty when `path` can be written, else the reason. A file that is there is left as it is; one
// that is not is created to see that it can be, and removed again.
std::string OutputFileProblem(const std::filesystem::path& path);

// Writes `data` as the whole file `path`; empty, or the reason it could not.
std::string WriteOutputFile(const std::filesystem::path& path, std::string_view data);

}  // namespace frontend
