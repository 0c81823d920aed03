// Setting up a run of `qvpc run`: the drives, and the checks made before COMMAND starts, so that a
// bad medium or key script stops the run before it begins rather than somewhere in it.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "frontend/options.h"
#include "world/key_script.h"

namespace pc {
class DosFileCalls;
class Machine;
}  // namespace pc

namespace frontend {

// Whether PATH can go into a floppy drive as its medium: empty, or what is wrong with it.
std::string CheckMedium(const std::filesystem::path& path);

// The folder of qvpc's own media: $QVPC_MEDIA when set, else the media folder written next to the
// qvpc binary by the build (build/<preset>/media) or installed with it (PREFIX/share/qvpc/media).
// Empty when there is none.
std::filesystem::path OwnMediaFolder();

// Makes the paths of a key script's !insert steps whole: "$QVPC_MEDIA/" at the start stands for
// OwnMediaFolder(), and a relative path is taken from `script_dir` (the key script's folder).
// Then checks every media step against the run's drives and the disk it names, and that every
// file a !dump writes (NAME.screen, NAME.attrs, and NAME.png with `pictures`) can be written.
// Returns the first error, with the script's line, or empty.
std::string PrepareScriptSteps(std::vector<world::ScriptStep>& steps,
                               const std::filesystem::path& script_dir, const RunOptions& options,
                               bool pictures);

// The drive layer for the run: every --drive, every --fault, and the current drive and directory.
// Returns the machine's drive layer, or null with a message in `error` when it cannot be set up.
pc::DosFileCalls* SetUpDrives(pc::Machine& machine, const RunOptions& options, std::string& error);

}  // namespace frontend
