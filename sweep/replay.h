#pragma once

// One scripted run of A:INSTALL on a fresh PC: drive A: on the program disk, C: a hard disk on a
// host folder filled from a tree, fault rules in qvpc's --fault syntax, and the key script. The
// run is bounded, DOS's own critical-error prompt is answered from a table, and what C: holds
// afterwards comes back as a tree.

#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "pc/drives/fault.h"

namespace sweep {

// A drive's files and directories by DOS path without the drive ("QVMAIN\QVLOG"); a directory
// holds kDirectory.
using Tree = std::map<std::string, std::string>;
inline constexpr std::string_view kDirectory = "<dir>";

// The DOS calls that reached one drive, by kind, and all kinds together.
struct CallCounts {
  std::array<uint32_t, pc::kFaultCallCount> by_kind{};
  uint32_t all = 0;
  uint32_t of(pc::FaultCall call) const { return by_kind[static_cast<size_t>(call)]; }
};

struct ReplaySetup {
  std::filesystem::path media;  // the folder with quorvane/ and bootmoat/ (world::WriteMedia)
  Tree c;                       // drive C: before the run
  std::string keys;             // "!insert A: NAME" names a folder of `media`
  std::vector<std::string> faults;
  // C: on a FAT image (a blank 4 MB FAT16 file system holding `c`) instead of a host folder.
  bool c_on_image = false;
  // The key that answers DOS's own "Abort, Retry, Fail?" prompt: 'A' or 'F' ('A' where the
  // prompt offers no Fail).
  char prompt_answer = 'A';
  // Software interrupts a run may make before it counts as hung.
  uint64_t interrupt_budget = 50'000'000;
};

struct ReplayResult {
  // How the run ended: "exit" (INSTALL ended), "cannot-load" (A:INSTALL could not be loaded),
  // "keys-ran-out" (the script ran out while a program waited), "error" (an exception) or
  // "hung" (the interrupt budget ran out). qvpc ends 255 for all but the first.
  std::string ended;
  std::string error;
  int install_code = -1;        // INSTALL's return code, -1 when it did not end
  bool qvcopy_loaded = false;   // DOS loaded QVCOPY.EXE
  int qvcopy_code = -1;         // QVCOPY's last return code, -1 when it did not end
  bool qvcopy_aborted = false;  // DOS ended QVCOPY after an Abort at its prompt
  int prompts = 0;              // DOS's own prompts answered
  bool media_changed = false;   // a file of the program or Bootmoat disk changed
  bool c_medium_gone = false;   // C:'s medium was taken out (an eject-at rule)
  Tree c;
  CallCounts a_calls, c_calls;
  std::vector<std::string> bmoat_tails;  // the command tails BMOAT.EXE was started with
  std::string transcript;                // the console bytes
  std::vector<std::string> log;
  std::string fsck;  // what fsck.fat -n found wrong with C:'s image; empty when clean
  // The screens the user saw: at every wait for a key, and the last one (25 rows of 80 each).
  std::string shown;
};

ReplayResult Replay(const ReplaySetup& setup);

// A host folder as a tree, and a tree written into an empty host folder.
Tree ReadTree(const std::filesystem::path& folder);
void WriteTree(const std::filesystem::path& folder, const Tree& tree);

}  // namespace sweep
