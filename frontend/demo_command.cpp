#include <unistd.h>

#include <chrono>
#include <thread>

#include "frontend/command_help.h"
#include "frontend/commands.h"
#include "frontend/demo.h"

namespace frontend {

namespace {

// How long the hint stays in view before the PC's screen takes the terminal.
constexpr auto kHintTime = std::chrono::milliseconds(1200);

}  // namespace

// qvpc demo [--earlier] [--images] [DIR]: the installer on a ready-made PC, on the terminal.
int DemoCommand(std::span<const std::string> args, std::ostream& out, std::ostream& err) {
  const std::vector<CommandDoc> commands = Commands();
  const CommandDoc& doc = *FindCommand(commands, "demo");
  bool earlier = false;
  bool images = false;
  std::filesystem::path dir = "demo-pc";
  bool dir_given = false;
  for (const std::string& a : args) {
    bool option = a.size() > 1 && a[0] == '-';
    if (option && FindOption(doc, a) == nullptr) {
      err << "qvpc demo: unknown option \"" << a << "\"\n" << UsageText(doc);
      return 2;
    }
    if (a == "--earlier") {
      earlier = true;
    } else if (a == "--images") {
      images = true;
    } else if (dir_given) {
      err << "qvpc demo: one DIR only, not also \"" << a << "\"\n" << UsageText(doc);
      return 2;
    } else {
      dir = a;
      dir_given = true;
    }
  }
  if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
    err << "qvpc demo: the demo runs on a terminal; for scripted runs use qvpc run --keys\n";
    return 2;
  }
  DemoSetUp setup = SetUpDemo(dir, earlier, images);
  if (!setup.error.empty()) {
    err << "qvpc demo: " << setup.error << "\n";
    return 1;
  }
  for (const std::string& note : setup.notes) out << "qvpc demo: " << note << "\n";
  const std::vector<FolderSnapshot> before = SnapshotDemoDrives(dir, images);

  out << "qvpc demo: F12 for disks (the Bootmoat disk is there) and for ending the run.\n"
      << std::flush;
  std::this_thread::sleep_for(kHintTime);
  RunOutcome outcome;
  int status = RunWithOptions(DemoRunOptions(dir, images), "qvpc demo", err, &outcome);
  if (!outcome.started) return status;

  out << "\nWhat happened:\n";
  for (const std::string& l : DescribeRun(outcome.log)) out << "  " << l << "\n";
  for (const std::string& l : DescribeDemoDrives(before, SnapshotDemoDrives(dir, images)))
    out << l << "\n";
  out << "The demo PC lives in " << dir.string() << "; remove the folder to start afresh.\n";
  // A demo its user ended from the disk menu did what it was asked.
  return outcome.ended_by_user ? 0 : status;
}

}  // namespace frontend
