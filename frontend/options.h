// The command line of `qvpc run [machine options] [run options] COMMAND [TAIL...]`.
//
// Options come before COMMAND, in any order, as `--name VALUE` or `--name=VALUE` (a value that
// starts with "--" must use the second form). `--` ends the options. Everything from COMMAND on
// is the DOS command line, never read as options.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "frontend/command_help.h"

namespace frontend {

enum class DriveType { kFloppy, kHard };

// --drive L:PATH[,floppy|hard][,ro][,size=BYTES][,spc=N][,bps=N][,root=N], or L:empty, a drive
// on a host folder; --drive L:FILE[,floppy|hard][,ro][,part=N] a drive on a FAT disk image, when
// FILE is a regular file. A comma of PATH or FILE is
// written twice (,,). The geometry fields are what was given;
// the drive layer fills in the rest and checks that they fit together. An image's boot sector
// gives its geometry, so the geometry fields are refused for images.
struct DriveSpec {
  char letter = 0;        // upper case
  std::string host_path;  // empty: a floppy drive with no medium (L:empty)
  DriveType type = DriveType::kFloppy;
  bool read_only = false;
  bool image = false;            // host_path is a regular file: a disk image
  std::optional<int> partition;  // part=N: partition N (1 to 4) of an image's master boot record
  std::optional<uint64_t> size_bytes;
  std::optional<int> sectors_per_cluster;
  std::optional<int> bytes_per_sector;
  std::optional<int> root_entries;
};

struct RunOptions {
  std::vector<DriveSpec> drives;  // in the order given
  char cwd_drive = 0;             // --cwd, default the first drive given
  std::string cwd_dir = "\\";     // upper case, from the root, no trailing backslash: "\\QVMAIN"
  std::string adapter = "vga";    // one of pc::kAdapterNames
  int dos_major = 3;
  int dos_minor = 30;  // as DOS 30h reports it: 3.30 is 3 and 30, 2.11 is 2 and 11
  int memory_kb = 640;
  std::vector<std::string> faults;  // --fault SPEC as given, in order
  std::string keys_path;            // "-" is standard input; empty: none given
  std::string screen_path;
  std::string attrs_path;
  std::string transcript_path;
  std::string log_path;
  std::string report_path;
  std::string png_path;
  std::string record_path;  // --record: the terminal run as a key script
  std::string cast_path;    // --cast: the run as an asciicast v2 recording
  bool quiet = false;
  // --media NAME=PATH: more media the terminal's disk menu offers, by name.
  struct NamedMedium {
    std::string name;
    std::string host_path;
  };
  std::vector<NamedMedium> media;
  std::string command;  // such as "A:INSTALL"
  std::string tail;     // the words after COMMAND joined by single blanks, without a leading blank
};

// Exactly one of the two is set: options when the command line is good, else a message that
// names the bad option or value. `warnings`: words of a good line that are likely a slip, such as
// one of qvpc's options after COMMAND, where it goes to the program in its command tail.
struct ParseOutcome {
  std::optional<RunOptions> options;
  std::string error;
  std::vector<std::string> warnings;
};

// The options of `qvpc run` for the help: the machine options, or the run options.
std::vector<OptionDoc> RunOptionDocs(bool machine);

// `args` are the arguments after "run".
ParseOutcome ParseRunOptions(std::span<const std::string> args);

}  // namespace frontend
