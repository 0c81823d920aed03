// A whole installation from A:INSTALL onto 1.44 MB floppy images against the same onto folders
// of that size: what the FAT image medium costs over the host folder, as a ratio.

#include <benchmark/benchmark.h>
#include <time.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

#include "harness/test_pc.h"
#include "pc/drives/fat_format.h"
#include "world/key_script.h"
#include "world/media.h"
#include "world/script_key_source.h"
#include "world/standard_programs.h"

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kInstall =
    "I Enter Enter Enter Space Enter Enter Enter !insert A: BOOTMOAT Space";
constexpr uint64_t kFloppyBytes = 1474560;

// The processor time this thread has used.
std::chrono::nanoseconds ThreadCpuTime() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return std::chrono::seconds(t.tv_sec) + std::chrono::nanoseconds(t.tv_nsec);
}

struct Spent {
  std::chrono::nanoseconds wall{0};
  std::chrono::nanoseconds cpu{0};
  Spent& operator+=(const Spent& more) {
    wall += more.wall;
    cpu += more.cpu;
    return *this;
  }
};

// One installation: A: the program disk, C: a fresh 1.44 MB disk (a folder of that size, or a
// blank image), the Bootmoat disk put in at the end. Returns QVCOPY's code for the launcher;
// `spent` gets the time from setting up the drives to the end of the PC, which syncs the
// images, without making the blank disk: on the clock, and on the processor.
int InstallOnce(const fs::path& media, bool images, Spent& spent) {
  harness::PcBuilder b;
  b.programs = world::StandardPrograms();
  pc::DriveConfig a;
  a.kind = pc::DriveKind::kFloppy;
  a.path = media / (images ? "quorvane.img" : "quorvane");
  b.Configure('A', a);
  pc::DriveConfig c;
  c.kind = pc::DriveKind::kHard;
  if (images) {
    c.path = b.Folder("target") / "c.img";
    if (!pc::WriteBlankImage(c.path, pc::FloppyLayout(pc::FloppyFormat::k1440K), {}).empty())
      return -1;
  } else {
    c.path = b.Folder("target");
    c.size_bytes = kFloppyBytes;
  }
  b.Configure('C', c);
  const auto start = std::chrono::steady_clock::now();
  const auto cpu_start = ThreadCpuTime();
  auto m = b.Build('A');
  const fs::path bootmoat = media / (images ? "bootmoat.img" : "bootmoat");
  world::ScriptKeySource::Actions actions;
  actions.insert = [&](char drive, const std::string&) {
    return b.files->InsertMedium(drive, bootmoat, false);
  };
  world::KeyScriptResult keys = world::ParseKeyScript(kInstall);
  m->keyboard().SetSource(std::make_shared<world::ScriptKeySource>(keys.steps, actions));
  pc::KernelOf(*m).RunCommand("A:INSTALL");
  int code = -1;
  for (const std::string& line : m->log().lines())
    if (line.rfind("end QVCOPY.EXE code ", 0) == 0) code = std::stoi(line.substr(20));
  m.reset();
  spent.wall = std::chrono::steady_clock::now() - start;
  spent.cpu = ThreadCpuTime() - cpu_start;
  return code;
}

// Arg 0: folders, 1: images; the time of the installation alone.
void BM_InstallOnto144(benchmark::State& state) {
  harness::TempDir dir;
  world::WriteMedia(dir.path());
  for (auto _ : state) {
    Spent spent;
    if (InstallOnce(dir.path(), state.range(0) != 0, spent) != 131)
      state.SkipWithError("installation did not finish");
    state.SetIterationTime(std::chrono::duration<double>(spent.wall).count());
  }
}
BENCHMARK(BM_InstallOnto144)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// Both in turn, each iteration. The counters: the mean time of each on the clock (the images'
// includes syncing them to the host disk when the PC ends) and on the processor, and the ratios
// images/folders of both.
void BM_InstallImagesOverFolders(benchmark::State& state) {
  harness::TempDir dir;
  world::WriteMedia(dir.path());
  Spent folders;
  Spent images;
  for (auto _ : state) {
    Spent on_folders;
    Spent on_images;
    bool ok = InstallOnce(dir.path(), false, on_folders) == 131;
    ok &= InstallOnce(dir.path(), true, on_images) == 131;
    if (!ok) state.SkipWithError("installation did not finish");
    folders += on_folders;
    images += on_images;
  }
  auto ms = [](std::chrono::nanoseconds t) {
    return benchmark::Counter(static_cast<double>(t.count()) / 1e6,
                              benchmark::Counter::kAvgIterations);
  };
  auto ratio = [](std::chrono::nanoseconds a, std::chrono::nanoseconds b) {
    return b.count() == 0 ? 0.0 : static_cast<double>(a.count()) / static_cast<double>(b.count());
  };
  state.counters["folders_ms"] = ms(folders.wall);
  state.counters["images_ms"] = ms(images.wall);
  state.counters["folders_cpu_ms"] = ms(folders.cpu);
  state.counters["images_cpu_ms"] = ms(images.cpu);
  state.counters["images/folders"] = ratio(images.wall, folders.wall);
  state.counters["cpu_images/folders"] = ratio(images.cpu, folders.cpu);
}
BENCHMARK(BM_InstallImagesOverFolders)->Unit(benchmark::kMillisecond);

}  // namespace
