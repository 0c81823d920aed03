#include "pc/drives/medium_copy.h"

#include <gtest/gtest.h>

#include "harness/test_pc.h"
#include "pc/drives/host_folder.h"

namespace pc {
namespace {

using harness::MediumPath;
using harness::TempDir;

std::shared_ptr<HostFolder> Mount(const TempDir& dir, uint16_t clusters = 2847) {
  HostFolder::MountResult m = HostFolder::Mount(dir.path(), {512, 1, clusters, 224});
  EXPECT_TRUE(m.medium) << m.error;
  return m.medium;
}

// Every entry under a directory, one line each: its path from there, attributes, stamp, size,
// and a sum of its bytes.
std::string Tree(Medium& medium, const DosPath& dir = {}, size_t from = 0) {
  std::string out;
  for (const DirEntry& e : medium.List(dir).value) {
    std::string name = e.name.ToString();
    if (name == "." || name == "..") continue;
    DosPath path = dir;
    path.push_back(e.name);
    out += DosPathToString(DosPath(path.begin() + static_cast<std::ptrdiff_t>(from), path.end())) +
           " " + std::to_string(e.attributes) + " " + std::to_string(e.stamp.date) + ":" +
           std::to_string(e.stamp.time) + " " + std::to_string(e.size_bytes);
    if (e.is_directory()) {
      out += "\n" + Tree(medium, path, from);
      continue;
    }
    std::vector<uint8_t> bytes(e.size_bytes);
    auto file = medium.OpenFile(path, false);
    file.value->Read(0, bytes);
    uint32_t sum = 0;
    for (uint8_t b : bytes) sum = sum * 31 + b;
    out += " sum " + std::to_string(sum) + "\n";
  }
  return out;
}

TEST(CopyMediumTree, CopiesFilesDirectoriesAttributesAndStamps) {
  TempDir from_dir;
  TempDir to_dir;
  auto from = Mount(from_dir);
  auto to = Mount(to_dir);
  const DosStamp old_stamp = MakeDosStamp(1991, 10, 1, 12, 0, 0);
  const DosStamp new_stamp = MakeDosStamp(1994, 3, 15, 9, 30, 2);
  ASSERT_EQ(from->MakeDirectory(MediumPath({"SUB"}), old_stamp), MediumStatus::kOk);
  auto put = [&](const DosPath& path, std::string_view bytes, uint8_t attributes) {
    auto file = from->CreateFile(path, dos_attr::kArchive, new_stamp);
    ASSERT_TRUE(file.ok());
    file.value->Write(0, std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
    file.value.reset();
    from->SetStamp(path, new_stamp);
    from->SetAttributes(path, attributes);
  };
  put(MediumPath({"READ.ME"}), "read only", dos_attr::kReadOnly | dos_attr::kArchive);
  put(MediumPath({"SUB", "HIDDEN.SYS"}), "hidden system", dos_attr::kHidden | dos_attr::kSystem);
  put(MediumPath({"SUB", "BIG.DAT"}), std::string(70000, 'b'), dos_attr::kArchive);
  put(MediumPath({"EMPTY"}), "", 0);
  from->SetStamp(MediumPath({"SUB"}), old_stamp);
  from->SetAttributes(MediumPath({"SUB"}), dos_attr::kHidden);

  ASSERT_EQ(to->MakeDirectory(MediumPath({"INTO"}), old_stamp), MediumStatus::kOk);
  ASSERT_EQ(CopyMediumTree(*from, {}, *to, MediumPath({"INTO"})), "");
  EXPECT_EQ(Tree(*to, MediumPath({"INTO"}), 1), Tree(*from));
  EXPECT_NE(Tree(*from).find("SUB\\BIG.DAT 32 "), std::string::npos) << Tree(*from);
}

TEST(CopyMediumTree, NamesTheEntryThatFailed) {
  TempDir from_dir;
  TempDir to_dir;
  auto from = Mount(from_dir);
  auto to = Mount(to_dir, 2);
  auto file = from->CreateFile(MediumPath({"LARGE.DAT"}), 0, {});
  std::vector<uint8_t> bytes(4096, 'x');
  file.value->Write(0, bytes);
  file.value.reset();
  EXPECT_EQ(CopyMediumTree(*from, {}, *to, {}), "\\LARGE.DAT: disk full");
  EXPECT_EQ(CopyMediumTree(*from, MediumPath({"NONE"}), *to, {}), "\\NONE: path not found");
}

}  // namespace
}  // namespace pc
