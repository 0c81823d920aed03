// A whole installation from A:INSTALL onto 1.44 MB floppy images against the same onto folders
// of that size: what the FAT image medium costs over the host folder, as a ratio.

#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

#include "pc/fat_format.h"
#include "pc/test_pc.h"
#include "world/key_script.h"
#include "world/media.h"
#include "world/script_key_source.h"
#include "world/standard_programs.h"

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kInstall =
    "I Enter Enter Enter Space Enter Enter Enter !insert A: BOOTMOAT Space";
constexpr uint64_t kFloppyBytes = 1474560;

// One installation: A: the program disk, C: a fresh 1.44 MB disk (a folder of that size, or a
// blank image), the Bootmoat disk put in at the end. Returns QVCOPY's code for the launcher;
// `elapsed` gets the time from setting up the drives to the end of the PC, which syncs the
// images, without making the blank disk.
int InstallOnce(const fs::path& media, bool images, std::chrono::nanoseconds& elapsed) {
  pc::testing::PcBuilder b;
  b.programs = world::StandardPrograms();
  pc::DriveConfig a;
  a.kind = pc::DriveKind::kFloppy;
  a.folder = media / (images ? "quorvane.img" : "quorvane");
  b.Configure('A', a);
  pc::DriveConfig c;
  c.kind = pc::DriveKind::kHard;
  if (images) {
    c.folder = b.Folder("target") / "c.img";
    if (!pc::WriteBlankImage(c.folder, pc::FloppyLayout(pc::FloppyFormat::k1440K), {}).empty())
      return -1;
  } else {
    c.folder = b.Folder("target");
    c.size_bytes = kFloppyBytes;
  }
  b.Configure('C', c);
  const auto start = std::chrono::steady_clock::now();
  auto m = b.Build('A');
  const fs::path bootmoat = media / (images ? "bootmoat.img" : "bootmoat");
  world::ScriptKeySource::Actions actions;
  actions.insert = [&](char drive, const std::string&) {
    return b.files->InsertMedium(drive, bootmoat, false);
  };
  world::KeyScriptResult keys = world::ParseKeyScript(kInstall);
  m->keyboard().SetSource(std::make_shared<world::ScriptKeySource>(keys.steps, actions));
  m->kernel().RunCommand("A:INSTALL");
  int code = -1;
  for (const std::string& line : m->log().lines())
    if (line.rfind("end QVCOPY.EXE code ", 0) == 0) code = std::stoi(line.substr(20));
  m.reset();
  elapsed = std::chrono::steady_clock::now() - start;
  return code;
}

// Arg 0: folders, 1: images; the time of the installation alone.
void BM_InstallOnto144(benchmark::State& state) {
  pc::testing::TempDir dir;
  world::WriteMedia(dir.path());
  for (auto _ : state) {
    std::chrono::nanoseconds elapsed{0};
    if (InstallOnce(dir.path(), state.range(0) != 0, elapsed) != 131)
      state.SkipWithError("installation did not finish");
    state.SetIterationTime(std::chrono::duration<double>(elapsed).count());
  }
}
BENCHMARK(BM_InstallOnto144)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// Both in turn, each iteration; the counter "images/folders" is the ratio of their times.
void BM_InstallImagesOverFolders(benchmark::State& state) {
  pc::testing::TempDir dir;
  world::WriteMedia(dir.path());
  std::chrono::nanoseconds folders{0};
  std::chrono::nanoseconds images{0};
  for (auto _ : state) {
    std::chrono::nanoseconds on_folders{0};
    std::chrono::nanoseconds on_images{0};
    bool ok = InstallOnce(dir.path(), false, on_folders) == 131;
    ok &= InstallOnce(dir.path(), true, on_images) == 131;
    if (!ok) state.SkipWithError("installation did not finish");
    folders += on_folders;
    images += on_images;
  }
  state.counters["folders_ms"] = benchmark::Counter(static_cast<double>(folders.count()) / 1e6,
                                                    benchmark::Counter::kAvgIterations);
  state.counters["images_ms"] = benchmark::Counter(static_cast<double>(images.count()) / 1e6,
                                                   benchmark::Counter::kAvgIterations);
  state.counters["images/folders"] =
      folders.count() == 0
          ? 0.0
          : static_cast<double>(images.count()) / static_cast<double>(folders.count());
}
BENCHMARK(BM_InstallImagesOverFolders)->Unit(benchmark::kMillisecond);

}  // namespace
