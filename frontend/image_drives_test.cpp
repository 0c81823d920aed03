// A whole installation and removal from A:INSTALL with every drive on a disk image, against the
// same on folders, with the real qvpc binary; and what the standard FAT tools see on the images.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>

#include "harness/fat_tools.h"
#include "harness/test_pc.h"
#include "pc/drives/fat_format.h"
#include "pc/drives/fat_image.h"
#include "pc/drives/host_folder.h"

namespace frontend {
namespace {

namespace fs = std::filesystem;
using harness::ReadHostFile;
using harness::RunTool;
using harness::ToolRun;

constexpr uint64_t kPartitionOffset = 63 * 512;

// The two dialogues, one key a step; "BOOTMOAT" stands for the Bootmoat disk.
const std::vector<std::string> kInstallKeys = {
    "I",    "Enter", "Enter", "Enter", "Space", "Enter", "Enter", "Enter", "!insert A: BOOTMOAT",
    "Space"};
const std::vector<std::string> kRemoveKeys = {
    "R", "Enter", "Enter", "Enter", "Enter", "Enter", "!insert A: BOOTMOAT", "Space"};

// What a run leaves that the user sees: every screen the programs waited on (text and
// attributes), the exit status, the event log, the console transcript and the report.
struct Outcome {
  int exit = -1;
  std::vector<std::string> screens;
  std::string log;
  std::string transcript;
  std::string report;
};

// A file or directory of a disk as DOS sees it.
struct Entry {
  uint8_t attributes = 0;
  pc::DosStamp stamp;
  std::string bytes;
  friend bool operator==(const Entry&, const Entry&) = default;
};
using Tree = std::map<std::string, Entry>;

// One line an entry: path, attributes, stamp, size and a sum of the bytes.
std::string Describe(const Tree& tree) {
  std::ostringstream out;
  for (const auto& [path, e] : tree) {
    uint32_t sum = 0;
    for (char c : e.bytes) sum = sum * 31 + static_cast<uint8_t>(c);
    out << path << " attr " << int{e.attributes} << " stamp " << e.stamp.date << ":" << e.stamp.time
        << " " << e.bytes.size() << " bytes, sum " << sum << "\n";
  }
  return out.str();
}

// What a folder holds, through the host-folder medium: the reference.
void ReadTree(pc::Medium& disk, const pc::DosPath& dir, Tree& tree) {
  for (const pc::DirEntry& e : disk.List(dir).value) {
    const std::string name = e.name.ToString();
    if (name == "." || name == ".." || (e.attributes & pc::dos_attr::kVolume)) continue;
    pc::DosPath path = dir;
    path.push_back(e.name);
    Entry& entry = tree[pc::DosPathToString(path)];
    entry.attributes = e.attributes;
    entry.stamp = e.stamp;
    if (e.is_directory()) {
      ReadTree(disk, path, tree);
      continue;
    }
    std::vector<uint8_t> bytes(e.size_bytes);
    disk.OpenFile(path, false).value->Read(0, bytes);
    entry.bytes.assign(bytes.begin(), bytes.end());
  }
}

Tree FolderTree(const fs::path& folder) {
  Tree tree;
  auto mounted = pc::HostFolder::Mount(folder, {512, 64, 65524, 512});
  if (mounted.medium) ReadTree(*mounted.medium, {}, tree);
  return tree;
}

// mattrib's "  A   HR     ::/QVMAIN/QV.EXE" as attribute bits.
uint8_t AttributesFromMattrib(std::string_view flags) {
  uint8_t bits = 0;
  for (char c : flags) {
    if (c == 'A') bits |= pc::dos_attr::kArchive;
    if (c == 'S') bits |= pc::dos_attr::kSystem;
    if (c == 'H') bits |= pc::dos_attr::kHidden;
    if (c == 'R') bits |= pc::dos_attr::kReadOnly;
  }
  return bits;
}

class ImageDrives : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* qvpc = std::getenv("QVPC");
    if (qvpc == nullptr || *qvpc == '\0') GTEST_SKIP() << "QVPC is not set";
    qvpc_ = qvpc;
    ASSERT_EQ(Run({"mkdist", Media().string()}), 0);
    fs::create_directories(d() / "c");
    std::string error;
    std::optional<pc::FatLayout> layout = pc::HardDiskLayout(32u << 20, error);
    ASSERT_TRUE(layout) << error;
    ASSERT_EQ(pc::WriteBlankImage(d() / "c.img", *layout, {}), "");
  }

  fs::path d() const { return dir_.path(); }
  fs::path Media() const { return dir_.path() / "media"; }

  int Run(const std::vector<std::string>& args) {
    std::string line = qvpc_;
    for (const std::string& a : args) line += " '" + a + "'";
    int status = std::system((line + " > /dev/null 2>&1").c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  // Runs A:INSTALL with the keys, a dump before every key. `bootmoat` is put in for BOOTMOAT.
  Outcome Install(const std::string& tag, const fs::path& a, const fs::path& c,
                  const fs::path& bootmoat, const std::vector<std::string>& keys,
                  const std::vector<std::string>& extra = {}) {
    std::string script;
    size_t dumps = 0;
    for (const std::string& key : keys) {
      if (key[0] == '!') {
        std::string k = key;
        if (size_t at = k.find("BOOTMOAT"); at != std::string::npos)
          k.replace(at, 8, bootmoat.string());
        script += k + "\n";
        continue;
      }
      script += "!dump " + (d() / (tag + std::to_string(dumps++))).string() + " " + key + "\n";
    }
    std::ofstream(d() / (tag + ".keys")) << script;
    std::vector<std::string> args = {"run",
                                     "--drive",
                                     "A:" + a.string(),
                                     "--drive",
                                     "C:" + c.string(),
                                     "--keys",
                                     (d() / (tag + ".keys")).string(),
                                     "--log",
                                     (d() / (tag + ".log")).string(),
                                     "--transcript",
                                     (d() / (tag + ".transcript")).string(),
                                     "--report",
                                     (d() / (tag + ".report")).string(),
                                     "--screen",
                                     (d() / (tag + ".screen")).string(),
                                     "--attrs",
                                     (d() / (tag + ".attrs")).string()};
    args.insert(args.end(), extra.begin(), extra.end());
    args.push_back("A:INSTALL");
    Outcome o;
    o.exit = Run(args);
    for (size_t i = 0; i < dumps; ++i) {
      const fs::path dump = d() / (tag + std::to_string(i));
      o.screens.push_back(ReadHostFile(dump.string() + ".screen") +
                          ReadHostFile(dump.string() + ".attrs"));
    }
    o.screens.push_back(ReadHostFile(d() / (tag + ".screen")) +
                        ReadHostFile(d() / (tag + ".attrs")));
    o.log = ReadHostFile(d() / (tag + ".log"));
    o.transcript = ReadHostFile(d() / (tag + ".transcript"));
    o.report = ReadHostFile(d() / (tag + ".report"));
    return o;
  }

  // The same outcome, but for the paths of the disks the two runs name in their logs: each
  // image's path stands for its folder's.
  static void ExpectSame(const Outcome& folders, Outcome images,
                         const std::vector<std::pair<std::string, std::string>>& image_folder) {
    for (const auto& [image, folder] : image_folder)
      for (size_t at; (at = images.log.find(image)) != std::string::npos;)
        images.log.replace(at, image.size(), folder);
    EXPECT_EQ(images.exit, folders.exit);
    ASSERT_EQ(images.screens.size(), folders.screens.size());
    for (size_t i = 0; i < folders.screens.size(); ++i)
      EXPECT_EQ(images.screens[i], folders.screens[i]) << "screen " << i;
    EXPECT_EQ(images.log, folders.log);
    EXPECT_EQ(images.transcript, folders.transcript);
    EXPECT_EQ(images.report, folders.report);
  }

  // C: of the image, read with mtools only: mattrib for attributes, mcopy -m for bytes and
  // stamps, mdir for the directories' stamps.
  Tree ImageTreeByMtools(const fs::path& image) {
    Tree tree;
    const fs::path mattrib = harness::FindTool("mattrib");
    const fs::path mcopy = harness::FindTool("mcopy");
    const std::string fs_name = harness::MtoolsImage(image, kPartitionOffset);
    ToolRun attrs = RunTool(mattrib, {"-/", "-i", fs_name, "::"});
    EXPECT_EQ(attrs.exit_code, 0) << attrs.output;
    std::istringstream lines(attrs.output);
    for (std::string line; std::getline(lines, line);) {
      size_t at = line.find("::/");
      if (at == std::string::npos || at + 3 == line.size()) continue;
      std::string path = line.substr(at + 3);
      if (path.ends_with("/.") || path.ends_with("/..")) continue;
      for (char& ch : path)
        if (ch == '/') ch = '\\';
      tree[path].attributes = AttributesFromMattrib(line.substr(0, at));
    }
    const fs::path out = d() / "mcopy-out";
    fs::remove_all(out);
    fs::create_directories(out);
    ToolRun copied = RunTool(mcopy, {"-s", "-m", "-n", "-i", fs_name, "::*", out.string() + "/"});
    EXPECT_EQ(copied.exit_code, 0) << copied.output;
    for (auto& [path, entry] : tree) {
      std::string host = path;
      for (char& ch : host)
        if (ch == '\\') ch = '/';
      const fs::path file = out / host;
      if (fs::is_directory(file)) {
        entry.attributes |= pc::dos_attr::kDirectory;
        continue;
      }
      entry.bytes = ReadHostFile(file);
      auto mtime = fs::last_write_time(file);
      auto seconds = std::chrono::duration_cast<std::chrono::seconds>(
                         std::chrono::file_clock::to_sys(mtime).time_since_epoch())
                         .count();
      entry.stamp = pc::UnixSecondsToDosStamp(seconds);
    }
    return tree;
  }

  // The same files through qvpc's own medium, with the directories' stamps.
  static Tree ImageTree(const fs::path& image) {
    Tree tree;
    pc::FatImageOpen opened = pc::OpenFatImage(image, {true, 0});
    EXPECT_TRUE(opened.medium) << opened.error;
    if (opened.medium) ReadTree(*opened.medium, {}, tree);
    return tree;
  }

  // Each directory's names in the order a DOS search lists them on qvpc ("" the root).
  static std::map<std::string, std::vector<std::string>> DosOrder(const fs::path& image) {
    std::map<std::string, std::vector<std::string>> order;
    pc::FatImageOpen opened = pc::OpenFatImage(image, {true, 0});
    if (!opened.medium) return order;
    std::vector<pc::DosPath> dirs = {{}};
    while (!dirs.empty()) {
      pc::DosPath dir = dirs.back();
      dirs.pop_back();
      std::vector<std::string>& names = order[pc::DosPathToString(dir)];
      for (const pc::DirEntry& e : opened.medium->List(dir).value) {
        const std::string name = e.name.ToString();
        if (name == "." || name == ".." || (e.attributes & pc::dos_attr::kVolume)) continue;
        names.push_back(name);
        if (!e.is_directory()) continue;
        pc::DosPath sub = dir;
        sub.push_back(e.name);
        dirs.push_back(sub);
      }
    }
    return order;
  }

  // The same as mdir lists the directories, in the order it finds the entries in their slots.
  std::map<std::string, std::vector<std::string>> MdirOrder(const fs::path& image) {
    std::map<std::string, std::vector<std::string>> order = {{"", {}}};
    ToolRun listed =
        RunTool(harness::FindTool("mdir"),
                {"-b", "-/", "-a", "-i", harness::MtoolsImage(image, kPartitionOffset), "::"});
    EXPECT_EQ(listed.exit_code, 0) << listed.output;
    std::istringstream lines(listed.output);
    for (std::string line; std::getline(lines, line);) {
      if (!line.starts_with("::/")) continue;
      std::string path = line.substr(3);
      const bool directory = path.ends_with("/");
      if (directory) path.pop_back();
      if (path.ends_with("/.") || path.ends_with("/..")) continue;
      for (char& ch : path)
        if (ch == '/') ch = '\\';
      const size_t cut = path.rfind('\\');
      order[cut == std::string::npos ? "" : path.substr(0, cut)].push_back(
          cut == std::string::npos ? path : path.substr(cut + 1));
      if (directory) order[path];
    }
    return order;
  }

  // fsck.fat -n on the C: partition: its exit status and report.
  ToolRun CheckPartition(const fs::path& image) {
    const fs::path part = d() / "partition.img";
    harness::CopyImageRange(image, kPartitionOffset, fs::file_size(image) - kPartitionOffset, part);
    return RunTool(harness::FindTool("fsck.fat"), {"-n", part.string()});
  }

  harness::TempDir dir_;
  std::string qvpc_;
};

// Both dialogues end as they do on folders, screen for screen and byte for byte, and leave C:
// as the standard tools expect it.
TEST_F(ImageDrives, InstallationAndRemovalGiveWhatFoldersGive) {
  QV_NEED_TOOL(fsck, "fsck.fat");
  QV_NEED_TOOL(mattrib, "mattrib");
  QV_NEED_TOOL(mcopy, "mcopy");
  QV_NEED_TOOL(mdir, "mdir");
  const fs::path folder_c = d() / "c";
  const fs::path image_c = d() / "c.img";
  const std::string folder_a = (Media() / "quorvane").string();
  const std::string image_a = (Media() / "quorvane.img").string();
  const std::string quorvane_before = ReadHostFile(image_a);

  struct Step {
    const char* name;
    const std::vector<std::string>& keys;
  } steps[] = {{"install", kInstallKeys}, {"remove", kRemoveKeys}};
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    Outcome folders = Install(std::string(step.name) + "-folders", folder_a, folder_c,
                              Media() / "bootmoat", step.keys);
    // C: names its partition, as a user may: the first is the one qvpc takes anyway.
    Outcome images = Install(std::string(step.name) + "-images", image_a,
                             image_c.string() + ",part=1", Media() / "bootmoat.img", step.keys);
    ASSERT_EQ(folders.exit, 0) << folders.log;
    ExpectSame(folders, images,
               {{(Media() / "bootmoat.img").string(), (Media() / "bootmoat").string()}});

    const Tree expected = FolderTree(folder_c);
    EXPECT_FALSE(expected.empty());
    // Directories' stamps only through qvpc's medium: mtools does not hand them out.
    EXPECT_EQ(Describe(ImageTree(image_c)), Describe(expected));
    Tree by_tools = ImageTreeByMtools(image_c);
    Tree files_only;
    for (const auto& [path, e] : expected) {
      Entry f = e;
      if (f.attributes & pc::dos_attr::kDirectory) f.stamp = by_tools[path].stamp;
      files_only[path] = f;
    }
    EXPECT_EQ(Describe(by_tools), Describe(files_only));

    // Slot order: the order DOS lists a directory in, which mdir sees too.
    const auto dos_order = DosOrder(image_c);
    EXPECT_FALSE(dos_order.at("").empty());
    EXPECT_EQ(MdirOrder(image_c), dos_order);

    ToolRun checked = CheckPartition(image_c);
    EXPECT_EQ(checked.exit_code, 0) << checked.output;
  }
  // The program disk was only read.
  EXPECT_EQ(ReadHostFile(image_a), quorvane_before);
}

// fsck.fat's report names nothing but clusters no file owns, which it would reclaim.
bool OnlyLostClusters(const std::string& report) {
  std::istringstream lines(report);
  for (std::string line; std::getline(lines, line);) {
    if (line.empty() || line.starts_with("fsck.fat ") || line == "Leaving filesystem unchanged." ||
        line.find(" unused clusters (") != std::string::npos ||
        line.find(" files, ") != std::string::npos)
      continue;
    return false;
  }
  return true;
}

// A run that stops part-way leaves an image the checker accepts as it is, or with clusters no
// file owns at worst: never a file pointing at clusters that were not written, never two files
// on one cluster.
TEST_F(ImageDrives, ARunStoppedPartWayLeavesAtWorstLostClusters) {
  QV_NEED_TOOL(fsck, "fsck.fat");
  const std::vector<std::string> to_the_copy(kInstallKeys.begin(), kInstallKeys.begin() + 5);
  std::vector<std::string> and_acknowledge = to_the_copy;
  and_acknowledge.push_back("Enter");
  struct Case {
    std::string name;
    std::vector<std::string> keys;
    std::vector<std::string> faults;
    int exit;
  } cases[] = {
      // The keys end while the copy waits on its problem box, a file half written.
      {"keys run out mid-copy", to_the_copy, {"C:write:4:device=10"}, 255},
      {"a write fault ends the installation", and_acknowledge, {"C:write:6+:device=10"}, 0},
      {"a fault on the second write", and_acknowledge, {"C:write:2:device=12"}, 0},
  };
  std::string error;
  const pc::FatLayout layout = *pc::HardDiskLayout(32u << 20, error);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path image = d() / "stopped.img";
    ASSERT_EQ(pc::WriteBlankImage(image, layout, {}), "");
    std::vector<std::string> extra;
    for (const std::string& f : c.faults) extra.insert(extra.end(), {"--fault", f});
    Outcome o = Install("stopped", Media() / "quorvane.img", image, Media() / "bootmoat.img",
                        c.keys, extra);
    EXPECT_EQ(o.exit, c.exit) << o.log;
    EXPECT_EQ(o.log.find("end QVCOPY.EXE code 131"), std::string::npos) << o.log;
    ToolRun checked = CheckPartition(image);
    EXPECT_TRUE(checked.exit_code == 0 || OnlyLostClusters(checked.output)) << checked.output;
  }
}

}  // namespace
}  // namespace frontend
