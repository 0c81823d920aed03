#pragma once

// The rules every run of the sweep must keep, whatever fault it met.

#include <span>
#include <string>
#include <string_view>

#include "sweep/replay.h"
#include "sweep/scenarios.h"

namespace sweep {

// What the replays of one scenario are held to: the scenario, its run without faults and the
// files of the program disk.
struct Baseline {
  Scenario scenario;
  ReplayResult clean;
  Tree disk;
  bool c_on_image = false;
};

// One rule: `check` says what is wrong with a run, empty when the rule holds.
struct Invariant {
  std::string_view name;
  std::string (*check)(const Baseline& baseline, const ReplayResult& run);
};

// ended: qvpc ended normally (INSTALL's end with a code of the protocol, or keys running out);
// autoexec: AUTOEXEC.BAT is the old file or the new one, AUTOEXEC.QV a whole backup or absent;
// data: each data file is the old, the converted or the disk's file, or the old one is whole in
//   its saved copy; never missing, never half-written;
// files: each file of the product's list that was there is whole under its own name, old or
//   new (the disk's, or what the clean run left), unless the clean run removes it; one that was
//   not there is absent or new;
// success: a success code only when the product's directory is what the clean run left and
//   whatever was not done was said on the screen;
// leftovers: no file the protocol does not name is left behind;
// outside: nothing outside the product's files, C:\AUTOEXEC.* and C:\BMDRVR.SYS changed;
// fsck: on an image, fsck.fat -n finds nothing wrong.
std::span<const Invariant> Invariants();

}  // namespace sweep
