// Whole dialogues on the PC, headless: what a scripted test or a CI run pays for one installation
// and one removal, from A:INSTALL to the launcher's end.

#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <string>

#include "harness/test_pc.h"
#include "world/key_script.h"
#include "world/media.h"
#include "world/script_key_source.h"
#include "world/scripted_run.h"
#include "world/standard_programs.h"

namespace {

// A fresh installation into C:\QVMAIN and the Bootmoat hand-off, then (optionally) the removal.
constexpr std::string_view kInstall =
    "I Enter Enter Enter Space Enter Enter Enter !insert A: bootmoat Space";
constexpr std::string_view kRemove = "R Enter Enter Enter Enter Enter !insert A: bootmoat Space";

// Returns the code QVCOPY handed to the launcher.
int RunScript(harness::PcBuilder& b, const std::filesystem::path& media, std::string_view script) {
  auto m = b.Build('A');
  world::ScriptKeySource::Actions actions;
  actions.insert = [&](char drive, const std::string& name) {
    return b.files->InsertMedium(drive, media / name, false);
  };
  world::RunScripted(*m, world::ParseKeyScript(script).steps, actions, "A:INSTALL");
  return world::ExitCodeOf(m->log(), {"QVCOPY.EXE"});
}

void BM_InstallAndRemove(benchmark::State& state) {
  harness::TempDir dir;
  world::WriteMedia(dir.path());
  for (auto _ : state) {
    harness::PcBuilder b;
    b.programs = world::StandardPrograms();
    pc::DriveConfig a;
    a.kind = pc::DriveKind::kFloppy;
    a.path = dir.path() / "quorvane";
    b.Configure('A', a);
    b.Drive('C');
    if (RunScript(b, dir.path(), kInstall) != 131)
      state.SkipWithError("installation did not finish");
    if (state.range(0) != 0 && RunScript(b, dir.path(), kRemove) != 195)
      state.SkipWithError("removal did not finish");
  }
}
BENCHMARK(BM_InstallAndRemove)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
