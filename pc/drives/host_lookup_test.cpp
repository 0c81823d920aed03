/*
 * Runs the same directory lookups with openat2 switched on and switched off, and expects the same
 * answers from both. The fixture builds a folder with links leading out, inward and upward, and a
 * successful lookup is checked by comparing inode numbers, so opening the wrong directory is
 * noticed as well as failing to open one.
 */
#include "pc/drives/host_lookup.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "harness/test_pc.h"
#include "pc/drives/host_directory.h"

namespace pc {
namespace {

namespace fs = std::filesystem;

// The lookup beneath a folder, taken both ways a host allows: one openat2 call for the whole
// path, and the walk one component at a time. Neither may follow a link of any kind, nor reach
// anything outside the folder.
class HostLookupTest : public ::testing::TestWithParam<bool> {
 protected:
  // The link targets exist, so following a link would succeed and show up as a wrong status. UP
  // leads from SUB back to the root folder itself, and ESC leads one level above it.
  HostLookupTest() {
    const fs::path& r = root_.path();
    fs::create_directories(r / "SUB" / "INNER");
    harness::WriteHostFile(r / "F.TXT", "file");
    fs::create_directories(outside_.path() / "X");
    fs::create_directory_symlink(outside_.path(), r / "OUT");
    fs::create_directory_symlink(r / "SUB", r / "LOOP");
    fs::create_directory_symlink("..", r / "SUB" / "UP");
    fs::create_directory_symlink("../..", r / "SUB" / "ESC");
  }

  HostRoot Root() {
    HostRoot root(UniqueFd(open(root_.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)));
    // False forces the walk. True only permits openat2: on a host without it the lookup falls
    // back, and the expectations stay the same.
    root.UseOpenat2(GetParam());
    return root;
  }

  harness::TempDir root_;
  harness::TempDir outside_;
};

ino_t InodeOf(int fd) {
  struct stat st {};
  EXPECT_EQ(fstat(fd, &st), 0);
  return st.st_ino;
}

ino_t InodeOf(const fs::path& path) {
  struct stat st {};
  EXPECT_EQ(stat(path.c_str(), &st), 0);
  return st.st_ino;
}

TEST_P(HostLookupTest, OpensDirectoriesOfTheFolderOnly) {
  // These names are put into paths directly, to show that dot components are refused before the
  // host could resolve them.
  const DosName up = SpecialName("..");
  const DosName dot = SpecialName(".");
  struct Case {
    std::string what;
    DosPath path;
    MediumStatus status;
    fs::path opened;  // relative to the folder, when the lookup succeeds
  } cases[] = {
      {"the root", {}, MediumStatus::kOk, "."},
      {"a directory", harness::MediumPath({"SUB"}), MediumStatus::kOk, "SUB"},
      {"a directory below", harness::MediumPath({"SUB", "INNER"}), MediumStatus::kOk, "SUB/INNER"},
      {"a link out of the folder", harness::MediumPath({"OUT"}), MediumStatus::kPathNotFound, {}},
      {"through a link out", harness::MediumPath({"OUT", "X"}), MediumStatus::kPathNotFound, {}},
      {"a link inside the folder", harness::MediumPath({"LOOP"}), MediumStatus::kPathNotFound, {}},
      {"a link to the parent", harness::MediumPath({"SUB", "UP"}), MediumStatus::kPathNotFound, {}},
      {"a relative link out", harness::MediumPath({"SUB", "ESC"}), MediumStatus::kPathNotFound, {}},
      {"..", DosPath{up}, MediumStatus::kPathNotFound, {}},
      {".. below a directory",
       DosPath{harness::MediumPath({"SUB"})[0], up, up},
       MediumStatus::kPathNotFound,
       {}},
      {".", DosPath{dot}, MediumStatus::kPathNotFound, {}},
      {"a file", harness::MediumPath({"F.TXT"}), MediumStatus::kPathNotFound, {}},
      {"nothing there", harness::MediumPath({"NONE"}), MediumStatus::kPathNotFound, {}},
  };
  for (const Case& c : cases) {
    for (DirectoryUse use : {DirectoryUse::kLookUp, DirectoryUse::kListOrChange}) {
      // A fresh root for each lookup, so that a fallback in one case does not switch openat2 off
      // for the next.
      HostRoot root = Root();
      MediumResult<OpenDir> dir = root.OpenDirectory(c.path, c.path.size(), use);
      EXPECT_EQ(dir.status, c.status) << c.what;
      if (dir.ok()) {
        EXPECT_EQ(InodeOf(dir.value.get()), InodeOf(root_.path() / c.opened)) << c.what;
      }
    }
  }
}

TEST_P(HostLookupTest, TheParentOfANameIsLookedUpTheSameWay) {
  HostRoot root = Root();
  // INNER holds no F.TXT: the last component is not looked at, so the parent of a name yet to be
  // created opens too.
  MediumResult<OpenDir> parent = root.OpenParent(harness::MediumPath({"SUB", "INNER", "F.TXT"}));
  ASSERT_TRUE(parent.ok());
  EXPECT_EQ(InodeOf(parent.value.get()), InodeOf(root_.path() / "SUB" / "INNER"));
  EXPECT_EQ(root.OpenParent(harness::MediumPath({"OUT", "SECRET.TXT"})).status,
            MediumStatus::kPathNotFound);
}

INSTANTIATE_TEST_SUITE_P(Openat2AndWalk, HostLookupTest, ::testing::Bool());

}  // namespace
}  // namespace pc
