#include <unistd.h>

#include <fstream>
#include <sstream>

#include "frontend/commands.h"
#include "frontend/demo.h"

namespace frontend {

// qvpc demo [--earlier] [--images] [DIR]: the installer on a ready-made PC, on the terminal.
int DemoCommand(std::span<const std::string> args, std::ostream& out, std::ostream& err) {
  bool earlier = false;
  bool images = false;
  std::filesystem::path dir = "demo-pc";
  for (const std::string& a : args) {
    if (a == "--earlier") {
      earlier = true;
    } else if (a == "--images") {
      images = true;
    } else if (!a.empty() && a[0] == '-') {
      err << "usage: qvpc demo [--earlier] [--images] [DIR]\n";
      return 2;
    } else {
      dir = a;
    }
  }
  if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
    err << "qvpc demo: the demo runs on a terminal; for scripted runs use qvpc run --keys\n";
    return 2;
  }
  std::string error = SetUpDemo(dir, earlier, images);
  if (!error.empty()) {
    err << "qvpc demo: " << error << "\n";
    return 1;
  }
  const DemoDisks disks = DemoDisksIn(dir, images);
  auto snapshot = [&] { return images ? SnapshotImage(disks.c) : SnapshotFolder(disks.c); };
  FolderSnapshot before = snapshot();
  std::vector<std::string> run = {"--drive",  "A:" + disks.quorvane.string(),
                                  "--drive",  "C:" + disks.c.string(),
                                  "--drive",  "D:" + disks.d.string(),
                                  "--media",  "Quorvane disk=" + disks.quorvane.string(),
                                  "--media",  "Bootmoat disk=" + disks.bootmoat.string(),
                                  "--log",    (dir / "last.log").string(),
                                  "--report", (dir / "last.report").string(),
                                  "A:INSTALL"};
  int status = RunCommand(run, out, err);

  std::vector<std::string> log;
  std::ifstream in(dir / "last.log");
  for (std::string line; std::getline(in, line);) log.push_back(line);
  out << "\nWhat happened:\n";
  for (const std::string& l : DescribeRun(log)) out << "  " << l << "\n";
  std::vector<std::string> changes = DescribeChanges('C', before, snapshot());
  out << (changes.empty() ? "Nothing changed on C:.\n" : "On C:\n");
  for (const std::string& c : changes) out << "  " << c << "\n";
  out << "The demo PC lives in " << dir.string() << " (F12 in the run changes disks; "
      << "remove the folder to start afresh).\n";
  return status;
}

}  // namespace frontend
