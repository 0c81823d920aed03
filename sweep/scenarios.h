#pragma once

// The three runs the sweep replays: a whole fresh installation from A:INSTALL, an update of an
// earlier installation whose data files are converted, and the removal of what the fresh
// installation left. Each C: also holds files of the user, in and out of the product's
// directory, that no run may touch.

#include <filesystem>
#include <string>
#include <vector>

#include "sweep/replay.h"

namespace sweep {

struct Scenario {
  std::string name;
  Tree before;       // drive C: before the run
  std::string keys;  // the user's keys, "!insert A: bootmoat" for the Bootmoat disk
  int success_code;  // QVCOPY's return code when it did all it set out to do
  // The keys of the run after a stopped one, once the product's directory is there (an
  // installation stopped after its copy is taken up again as an update).
  std::string again_keys;
  // A run of it stopped at any call (the medium gone, DOS's Abort) and then run again with the
  // same keys ends as its clean run: the same drive C:, return code and Bootmoat hand-off.
  bool run_again_ends_clean = false;
};

// The product's directory on C:, and the files the installation and removal name.
inline constexpr std::string_view kProductDir = "QVMAIN";
// The data files as the host folder names them, and their saved copies.
struct DataFile {
  std::string_view name;
  std::string_view saved;
};
inline constexpr DataFile kDataFiles[] = {{"QVKEYS.DBF", "QVKEYS.$$$"},
                                          {"QVUSERS.DBF", "QVUSERS.$$$"},
                                          {"QVPROF", "QVPROF.$$$"},
                                          {"QVLOG", "QVLOG.$$$"}};

// The scenarios over the media in `media` (world::WriteMedia). The removal starts from what
// a clean run of the installation left, so this runs it once.
std::vector<Scenario> Scenarios(const std::filesystem::path& media);

}  // namespace sweep
