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

// The demo PC's run: paths go straight into the options, never through the command-line syntax,
// so that any folder name works.
RunOptions DemoRun(const std::filesystem::path& dir, bool images) {
  RunOptions o;
  const std::string quorvane = DemoFloppyPath(dir, "quorvane", images).string();
  DriveSpec a;
  a.letter = 'A';
  a.type = DriveType::kFloppy;
  a.host_path = quorvane;
  a.image = images;
  o.drives.push_back(a);
  for (const DemoDrive& d : kDemoDrives) {
    DriveSpec hard;
    hard.letter = d.letter;
    hard.type = DriveType::kHard;
    hard.host_path = DemoDiskPath(dir, d, images).string();
    hard.image = images;
    o.drives.push_back(hard);
  }
  o.cwd_drive = 'A';
  o.media = {{"Quorvane disk", quorvane},
             {"Bootmoat disk", DemoFloppyPath(dir, "bootmoat", images).string()}};
  o.log_path = (dir / "last.log").string();
  o.report_path = (dir / "last.report").string();
  o.command = "A:INSTALL";
  return o;
}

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
      err << "qvpc demo: unknown option " << a << "\n" << UsageText(doc);
      return 2;
    }
    if (a == "--earlier") {
      earlier = true;
    } else if (a == "--images") {
      images = true;
    } else if (dir_given) {
      err << "qvpc demo: one DIR only, not also " << a << "\n" << UsageText(doc);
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
  std::vector<FolderSnapshot> before;
  for (const DemoDrive& d : kDemoDrives)
    before.push_back(SnapshotDisk(DemoDiskPath(dir, d, images)));

  out << "qvpc demo: F12 for disks (the Bootmoat disk is there) and for ending the run.\n"
      << std::flush;
  std::this_thread::sleep_for(kHintTime);
  RunOutcome outcome;
  int status = RunWithOptions(DemoRun(dir, images), "qvpc demo", err, &outcome);
  if (!outcome.started) return status;

  out << "\nWhat happened:\n";
  for (const std::string& l : DescribeRun(outcome.log)) out << "  " << l << "\n";
  for (size_t i = 0; i < std::size(kDemoDrives); ++i) {
    const DemoDrive& d = kDemoDrives[i];
    std::vector<std::string> changes =
        DescribeChanges(d.letter, before[i], SnapshotDisk(DemoDiskPath(dir, d, images)));
    if (changes.empty()) {
      out << "Nothing changed on " << d.letter << ":.\n";
      continue;
    }
    out << "On " << d.letter << ":\n";
    for (const std::string& c : changes) out << "  " << c << "\n";
  }
  out << "The demo PC lives in " << dir.string() << "; remove the folder to start afresh.\n";
  return status;
}

}  // namespace frontend
