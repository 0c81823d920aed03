// The drive layer against the host's own tools, on the same host trees in the same run: each
// iteration runs our work and the host's in turn, and the "ratio" counter is the median of ours
// over the median of the host's (lower is better; 1 would be as fast as the host tool).
//
//   SearchTree       the removal's search of a tree of 10,000 directories 8 levels deep, against
//                    `find DIR -type d`
//   SearchTreeImage  the same search of the same tree in a FAT16 image (made with mkfs.fat and
//                    `mcopy -s`), against mtools' `mdir -/` of the image ("ratio_mdir") and
//                    `find` on the tree as a folder ("ratio_find")
//   SearchWide       the same search of C:\WIDE, a directory of 2,000 subdirectories, against
//   `find` UpdateLog        the update's conversion of a log of 65,535 records on a folder, against
//   a
//                    plain loop (plain_log_loop.h) that reads, checks, scrambles and writes the
//                    same records with one host call each
//   UpdateLogImage   the same conversion with C: a FAT16 image, against the same loop
//   Install          a whole installation (the PC built, INSTALL run to its end), against `cp -r`
//                    of the nine installed files
//
// The trees and images are made here, in a temporary folder, and removed afterwards.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench/plain_log_loop.h"
#include "convert/data_conversion.h"
#include "convert/log_file.h"
#include "harness/fat_tools.h"
#include "harness/test_pc.h"
#include "pc/dosfs/dos_file_calls.h"
#include "qvcopy/shared/qvcopy_state.h"
#include "world/key_script.h"
#include "world/media.h"
#include "world/script_key_source.h"
#include "world/standard_programs.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point since) {
  return std::chrono::duration<double>(Clock::now() - since).count();
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

// mtools on a bare image: no drive geometry to check, no configuration file, no long names.
const std::vector<std::string> kMtoolsEnvironment = {"MTOOLS_SKIP_CHECK=1", "MTOOLSRC=/dev/null",
                                                     "MTOOLS_NO_VFAT=1", "LC_ALL=C"};

// The seconds a host command takes, its output thrown away; negative when it fails. `more`
// goes in front of the environment.
double RunHost(const std::vector<std::string>& argv, const std::vector<std::string>& more = {}) {
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  std::vector<char*> env;
  for (const std::string& e : more) env.push_back(const_cast<char*>(e.c_str()));
  for (char** e = environ; *e != nullptr; ++e) env.push_back(*e);
  env.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  const Clock::time_point start = Clock::now();
  pid_t pid = 0;
  int status = 0;
  const bool spawned = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), env.data()) == 0;
  posix_spawn_file_actions_destroy(&actions);
  if (!spawned || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) ||
      WEXITSTATUS(status) != 0) {
    return -1;
  }
  return Seconds(start);
}

// Our times and the host's, paired by iteration. One host tool gives "host_ms" and "ratio";
// several, named, give "NAME_ms" and "ratio_NAME" each.
class Paired {
 public:
  explicit Paired(benchmark::State& state, std::vector<std::string> hosts = {""})
      : state_(state), names_(std::move(hosts)), host_(names_.size()) {}

  void Ours(double seconds) {
    ours_.push_back(seconds);
    state_.SetIterationTime(seconds);
  }
  void Host(double seconds, size_t which = 0) {
    if (seconds < 0) state_.SkipWithError("the host tool failed");
    host_[which].push_back(seconds);
  }
  ~Paired() {
    for (size_t i = 0; i < names_.size(); ++i) {
      const double host = Median(host_[i]);
      const std::string& name = names_[i];
      state_.counters[name.empty() ? "host_ms" : name + "_ms"] = host * 1e3;
      state_.counters[name.empty() ? "ratio" : "ratio_" + name] =
          host > 0 ? Median(ours_) / host : 0;
    }
  }

 private:
  benchmark::State& state_;
  std::vector<std::string> names_;
  std::vector<double> ours_;
  std::vector<std::vector<double>> host_;
};

// QVCOPY's code to the launcher in the machine's log, or -1.
int QvcopyCode(pc::Machine& m) {
  int code = -1;
  const std::string end = "end QVCOPY.EXE code ";
  for (const std::string& line : m.log().lines())
    if (line.rfind(end, 0) == 0) code = std::stoi(line.substr(end.size()));
  return code;
}

// Runs A:INSTALL on the keys of a script; the PC has A: and C: on the given folders.
std::unique_ptr<pc::Machine> RunInstall(harness::PcBuilder& b, const fs::path& media,
                                        std::string_view script) {
  auto m = b.Build('A');
  world::ScriptKeySource::Actions actions;
  actions.insert = [&b, media](char drive, const std::string& name) {
    return b.files->InsertMedium(drive, media / name, false);
  };
  world::KeyScriptResult keys = world::ParseKeyScript(script);
  m->keyboard().SetSource(std::make_shared<world::ScriptKeySource>(keys.steps, actions));
  try {
    pc::KernelOf(*m).RunCommand("A:INSTALL");
  } catch (const pc::KeysRanOut&) {
  }
  return m;
}

// The program disk in A:, C: on the given folder.
void SetUpDrives(harness::PcBuilder& b, const fs::path& media, const fs::path& c) {
  b.programs = world::StandardPrograms();
  b.Configure('A', harness::Config(pc::DriveKind::kFloppy, media / "quorvane"));
  b.Configure('C', harness::Config(pc::DriveKind::kHard, c));
}

// directories new directories, each in a random one of those made so far that lies less than
// depth levels below the root (the same tree every run).
void MakeTree(const fs::path& root, int directories, int depth) {
  struct Node {
    fs::path path;
    int depth;
  };
  std::vector<Node> open = {{root, 0}};
  std::mt19937 random(15);
  for (int i = 0; i < directories; ++i) {
    std::uniform_int_distribution<size_t> pick(0, open.size() - 1);
    const Node parent = open[pick(random)];
    char name[16];
    std::snprintf(name, sizeof name, "D%05d", i);
    fs::path path = parent.path / name;
    fs::create_directory(path);
    if (parent.depth + 1 < depth) open.push_back({path, parent.depth + 1});
  }
}

// The removal's search of all of C: (no installation there to find), up to the "not found" box.
// C: is the folder `c`, or the image `c_image` when one is given; `hosts` run after ours in each
// iteration, each timed on its own.
void Search(benchmark::State& state, const fs::path& media, const fs::path& c,
            const std::vector<std::pair<std::string, std::vector<std::string>>>& hosts,
            const fs::path& c_image = {}) {
  std::vector<std::string> names;
  for (const auto& host : hosts) names.push_back(host.first);
  Paired paired(state, names);
  for (auto _ : state) {
    harness::PcBuilder b;
    SetUpDrives(b, media, c_image.empty() ? c : c_image);
    const Clock::time_point start = Clock::now();
    std::unique_ptr<pc::Machine> m =
        RunInstall(b, media, "R Enter");  // the keys run out at the box
    paired.Ours(Seconds(start));
    if (harness::ScreenRow(*m, 11).find("Quorvane not found in drive C:") == std::string::npos)
      state.SkipWithError("the search did not end in its \"not found\" box");
    for (size_t i = 0; i < hosts.size(); ++i) {
      const bool mtools = hosts[i].second.front() == "mdir";
      paired.Host(
          RunHost(hosts[i].second, mtools ? kMtoolsEnvironment : std::vector<std::string>{}), i);
    }
  }
}

void Search(benchmark::State& state, const std::function<void(const fs::path&)>& make) {
  harness::TempDir dir;
  world::WriteMedia(dir.path());
  const fs::path c = dir.path() / "c";
  fs::create_directory(c);
  make(c);
  Search(state, dir.path(), c, {{"", {"find", c.string(), "-type", "d"}}});
}

// A bare FAT16 file system of `megabytes` in `image`, holding a copy of the folder's tree.
bool MakeImage(const fs::path& image, const fs::path& folder, int megabytes) {
  const fs::path mkfs = harness::FindTool("mkfs.fat");
  const fs::path mcopy = harness::FindTool("mcopy");
  if (mkfs.empty() || mcopy.empty()) return false;
  if (harness::RunTool(mkfs, {"-F", "16", "-C", image.string(), std::to_string(megabytes * 1024)})
          .exit_code != 0)
    return false;
  std::vector<std::string> args = {"-s", "-i", image.string()};
  for (const fs::directory_entry& e : fs::directory_iterator(folder))
    args.push_back(e.path().string());
  args.push_back("::/");
  return args.size() == 4 || harness::RunTool(mcopy, args).exit_code == 0;
}

void BM_SearchTree(benchmark::State& state) {
  Search(state, [](const fs::path& c) { MakeTree(c, 10000, 8); });
}
BENCHMARK(BM_SearchTree)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_SearchTreeImage(benchmark::State& state) {
  harness::TempDir dir;
  world::WriteMedia(dir.path());
  const fs::path c = dir.path() / "c";
  fs::create_directory(c);
  MakeTree(c, 10000, 8);
  const fs::path image = dir.path() / "c.img";
  if (!MakeImage(image, c, 64)) {
    state.SkipWithError("mkfs.fat or mcopy failed (dosfstools, mtools)");
    return;
  }
  Search(state, dir.path(), c,
         {{"mdir", {"mdir", "-/", "-i", image.string(), "::"}},
          {"find", {"find", c.string(), "-type", "d"}}},
         image);
}
BENCHMARK(BM_SearchTreeImage)->Iterations(7)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_SearchWide(benchmark::State& state) {
  // Not in the root, which holds only so many entries.
  Search(state, [](const fs::path& c) {
    fs::create_directory(c / "WIDE");
    MakeTree(c / "WIDE", 2000, 1);
  });
}
BENCHMARK(BM_SearchWide)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

constexpr int kLogRecords = 65535;

// An earlier log: plain names, dates "mm/dd/yy" and times "hh:mm:ss".
std::vector<uint8_t> EarlierLog() {
  std::vector<uint8_t> bytes = {static_cast<uint8_t>(kLogRecords & 0xFF),
                                static_cast<uint8_t>(kLogRecords >> 8)};
  for (int i = 0; i < kLogRecords; ++i) {
    convert::LogRecord record{};
    char text[16];
    std::snprintf(text, sizeof text, "USER%05d", i);
    std::copy_n(text, 9, record.begin());
    std::snprintf(text, sizeof text, "%02d/%02d/9%d", i % 12 + 1, i % 28 + 1, i % 10);
    std::copy_n(text, 8, record.begin() + 12);
    std::snprintf(text, sizeof text, "%02d:%02d:%02d", i % 24, i % 60, (i / 60) % 60);
    std::copy_n(text, 8, record.begin() + 21);
    record[30] = (i % 2) ? 'Y' : 'N';
    bytes.insert(bytes.end(), record.begin(), record.end());
  }
  return bytes;
}

void WriteBytes(const fs::path& path, const std::vector<uint8_t>& bytes) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return;
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
}

// The earlier installation in `folder`: its user file and profile from the media, the log given.
void WriteEarlierInstallation(const fs::path& media, const fs::path& folder,
                              const std::vector<uint8_t>& log) {
  fs::create_directories(folder);
  for (const char* name : {"QVUSERS.DBF", "QVPROF"})
    fs::copy_file(media / "earlier" / name, folder / name);
  WriteBytes(folder / "QVLOG", log);
}

// The conversion of C:\QVMAIN, C: the folder or image `c` that `prepare` puts in place before
// each iteration, against the plain loop.
void UpdateLog(benchmark::State& state, const fs::path& media, const fs::path& c,
               const std::function<void()>& prepare) {
  const fs::path plain = media / "plain";
  fs::create_directories(plain);
  const std::vector<uint8_t> log = EarlierLog();
  Paired paired(state);
  for (auto _ : state) {
    prepare();
    harness::PcBuilder b;
    SetUpDrives(b, media, c);
    std::unique_ptr<pc::Machine> m = b.Build('C');
    convert::DirectoryBuffer buffer{};
    const std::string_view where = "C:\\QVMAIN";
    std::copy(where.begin(), where.end(), buffer.begin());

    Clock::time_point start = Clock::now();
    const convert::ConversionResult result = convert::ConvertDataFiles(*m, buffer);
    paired.Ours(Seconds(start));
    if (result != convert::kConverted) state.SkipWithError("the conversion failed");

    WriteBytes(plain / "QVLOG", log);
    start = Clock::now();
    const bool ok = bench::PlainLogLoop(plain / "QVLOG", plain / "QVLOG.TMP");
    paired.Host(ok ? Seconds(start) : -1);
  }
}

void BM_UpdateLog(benchmark::State& state) {
  harness::TempDir dir;
  world::WriteMedia(dir.path());
  const fs::path c = dir.path() / "c";
  const std::vector<uint8_t> log = EarlierLog();
  UpdateLog(state, dir.path(), c, [&] {
    fs::remove_all(c / "QVMAIN");
    WriteEarlierInstallation(dir.path(), c / "QVMAIN", log);
  });
}
BENCHMARK(BM_UpdateLog)->Iterations(7)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_UpdateLogImage(benchmark::State& state) {
  harness::TempDir dir;
  world::WriteMedia(dir.path());
  const fs::path tree = dir.path() / "tree";
  WriteEarlierInstallation(dir.path(), tree / "QVMAIN", EarlierLog());
  const fs::path pristine = dir.path() / "pristine.img";
  if (!MakeImage(pristine, tree, 16)) {
    state.SkipWithError("mkfs.fat or mcopy failed (dosfstools, mtools)");
    return;
  }
  const fs::path c = dir.path() / "c.img";
  UpdateLog(state, dir.path(), c,
            [&] { fs::copy_file(pristine, c, fs::copy_options::overwrite_existing); });
}
BENCHMARK(BM_UpdateLogImage)->Iterations(7)->UseManualTime()->Unit(benchmark::kMillisecond);

// A fresh installation into C:\QVMAIN and the Bootmoat hand-off.
constexpr std::string_view kInstall =
    "I Enter Enter Enter Space Enter Enter Enter !insert A: bootmoat Space";

void BM_Install(benchmark::State& state) {
  harness::TempDir dir;
  world::WriteMedia(dir.path());
  const fs::path files = dir.path() / "files";
  fs::create_directory(files);
  for (std::string_view name : qvcopy::kFileList) {
    std::string host(name);
    if (host.back() == '.') host.pop_back();
    fs::copy_file(dir.path() / "quorvane" / host, files / host);
  }
  Paired paired(state);
  for (auto _ : state) {
    const fs::path c = dir.path() / "c";
    fs::remove_all(c);
    fs::create_directory(c);
    const Clock::time_point start = Clock::now();
    harness::PcBuilder b;
    SetUpDrives(b, dir.path(), c);
    std::unique_ptr<pc::Machine> m = RunInstall(b, dir.path(), kInstall);
    paired.Ours(Seconds(start));
    if (QvcopyCode(*m) != 131) state.SkipWithError("installation did not finish");
    const fs::path copy = dir.path() / "copy";
    fs::remove_all(copy);
    paired.Host(RunHost({"cp", "-r", files.string(), copy.string()}));
  }
}
BENCHMARK(BM_Install)->Iterations(15)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
