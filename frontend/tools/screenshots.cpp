// qvpc-screenshots DIR: the pictures of the README. Runs the installer on a fresh demo PC and
// writes DIR/main-menu.png, DIR/install-path.png and DIR/removal-scan.png.

#include <filesystem>
#include <iostream>
#include <memory>
#include <string>

#include "frontend/console_font.h"
#include "frontend/png_file.h"
#include "frontend/screen/screen_model.h"
#include "harness/test_pc.h"
#include "pc/dosfs/dos_file_calls.h"
#include "pc/drives/host_folder.h"
#include "pc/kernel/kernel.h"
#include "pc/machine.h"
#include "world/key_script.h"
#include "world/media.h"
#include "world/script_key_source.h"
#include "world/scripted_run.h"
#include "world/standard_programs.h"

namespace {

// Runs A:INSTALL with a key script. Each !dump NAME writes NAME.png into out; when `scan_shot` is
// set, the first moment the directory scan shows a directory below the root is kept as well.
int Run(const std::filesystem::path& pc_dir, const std::filesystem::path& out,
        const std::string& script, const std::string& scan_shot, const frontend::Cp437Font& font) {
  pc::MachineConfig config;
  pc::Machine machine(config, world::StandardPrograms());
  pc::BootDos(machine);
  pc::DriveTable drives(pc::HostFolders());
  pc::DriveConfig a;
  a.kind = pc::DriveKind::kFloppy;
  a.path = pc_dir / "media" / "quorvane";
  pc::DriveConfig c;
  c.path = pc_dir / "c";
  if (!drives.Configure('A', a).empty() || !drives.Configure('C', c).empty()) return 1;
  pc::DosFileCalls::Install(machine, std::move(drives), 0);

  auto shoot = [&](const std::string& name) {
    std::string err =
        frontend::WritePng((out / (name + ".png")).string(),
                           frontend::RenderScreenPicture(frontend::CaptureScreen(machine), font));
    if (!err.empty()) std::cerr << err << "\n";
  };
  world::KeyScriptResult keys = world::ParseKeyScript(script);
  if (!keys.error.empty()) {
    std::cerr << keys.error << "\n";
    return 1;
  }
  world::ScriptKeySource::Actions actions;
  actions.dump = shoot;
  bool shot = scan_shot.empty();
  machine.SetActivityHook([&] {
    if (shot) return;
    if (harness::ScreenRow(machine, 11).find("SCANNING DIRECTORIES...") != std::string::npos &&
        harness::ScreenRow(machine, 13).find("\\QVMAIN") != std::string::npos) {
      shoot(scan_shot);
      shot = true;
    }
  });
  world::RunScripted(machine, std::move(keys.steps), actions, "A:INSTALL");
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: qvpc-screenshots DIR\n";
    return 2;
  }
  std::filesystem::path out = argv[1];
  std::filesystem::path pc_dir = out / "pc";
  std::filesystem::remove_all(pc_dir);
  std::filesystem::create_directories(pc_dir / "c" / "TOOLS" / "OLD");
  std::filesystem::create_directories(pc_dir / "c" / "DOS");
  if (std::string err = world::WriteMedia(pc_dir / "media"); !err.empty()) {
    std::cerr << err << "\n";
    return 1;
  }
  frontend::FontResult font = frontend::LoadConsoleFont();
  if (!font.font) {
    std::cerr << font.error << "\n";
    return 1;
  }
  // The menu, then the path screen; an installation; then a removal that scans drive C.
  Run(pc_dir, out,
      "!dump main-menu Enter Enter !dump install-path Enter Enter Space Enter Enter Esc", "",
      *font.font);
  Run(pc_dir, out, "R Enter Esc", "removal-scan", *font.font);
  std::filesystem::remove_all(pc_dir);
  return 0;
}
