#include "removal/scan_dir.h"

#include <gtest/gtest.h>

#include "harness/product_pc.h"

namespace removal {
namespace {

using harness::ProductPc;

// The directory the found screen names, or the first line of the PROBLEM! box.
std::string FoundOrProblem(ProductPc& pc) {
  pc.keys_may_remain = true;  // the found screen ends at the first Esc, the box needs two
  pc.RunRemoval("Enter !dump after Esc Esc");
  const harness::Snapshot& s = pc.snapshots.at("after");
  const std::vector<std::string> box = harness::BoxLines(s);
  if (s.Text(10, 36, 8) == "PROBLEM!") return box.empty() ? "" : box.front();
  return harness::Trim(s.Text(6, 5, 70));
}

struct Attribute {
  const char* dos_path;
  uint16_t attributes;
};

TEST(ScanDir, FindsTheFirstDirectoryInDepthFirstDirectoryOrder) {
  struct Case {
    const char* name;
    std::vector<const char*> product_dirs;  // host paths under C: that hold QVMAIN.EXE
    std::vector<Attribute> attributes;
    const char* expected;
  };
  const std::vector<Case> cases = {
      {"QV is listed after OLD", {"QV", "OLD/QV"}, {}, "C:\\OLD\\QV directory."},
      {"AQV is listed before OLD", {"AQV", "OLD/QV"}, {}, "C:\\AQV directory."},
      {"depth first, not level by level", {"A/DEEP/QV", "B"}, {}, "C:\\A\\DEEP\\QV directory."},
      {"a directory before its subdirectories", {"A/B", "A"}, {}, "C:\\A directory."},
      {"the root", {"", "A"}, {}, "C:\\ directory."},
      {"a hidden QVMAIN.EXE",
       {"QVMAIN"},
       {{"C:\\QVMAIN\\QVMAIN.EXE", 0x02}},
       "C:\\QVMAIN directory."},
      {"a read-only, system QVMAIN.EXE",
       {"QVMAIN"},
       {{"C:\\QVMAIN\\QVMAIN.EXE", 0x05}},
       "C:\\QVMAIN directory."},
      {"a hidden directory is passed over",
       {"HIDDEN", "ZZ"},
       {{"C:\\HIDDEN", 0x02}},
       "C:\\ZZ directory."},
      {"an archived directory is passed over",
       {"ARCHIVED", "ZZ"},
       {{"C:\\ARCHIVED", 0x20}},
       "C:\\ZZ directory."},
      {"and nothing below it is searched",
       {"ARCHIVED/SUB"},
       {{"C:\\ARCHIVED", 0x20}},
       "Quorvane not found in drive C:"},
      {"a read-only or system directory is passed over",
       {"RO", "SYS"},
       {{"C:\\RO", 0x01}, {"C:\\SYS", 0x04}},
       "Quorvane not found in drive C:"},
      {"a directory named QVMAIN.EXE is no file", {}, {}, "Quorvane not found in drive C:"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ProductPc pc;
    for (const char* dir : c.product_dirs) harness::WriteProductFiles(pc.c / dir);
    if (c.product_dirs.empty()) std::filesystem::create_directories(pc.c / "D" / "QVMAIN.EXE");
    pc.Build();
    for (const Attribute& a : c.attributes) pc.SetAttributes(a.dos_path, a.attributes);
    EXPECT_EQ(FoundOrProblem(pc), c.expected);
  }
}

// C:\LEVEL1\LEVEL2\LEVEL3\LEVEL4\L5\L6\L7\L8\L9: nine levels below the root.
std::filesystem::path DeepTree(ProductPc& pc, int levels) {
  std::filesystem::path p = pc.c;
  for (int i = 1; i <= levels; ++i) p /= (i <= 4 ? "LEVEL" : "L") + std::to_string(i);
  std::filesystem::create_directories(p);
  return p;
}

TEST(ScanDir, SearchesEightLevelsBelowTheRootAndNoDeeper) {
  ProductPc eight;
  harness::WriteProductFiles(DeepTree(eight, 8));
  EXPECT_EQ(FoundOrProblem(eight), "C:\\LEVEL1\\LEVEL2\\LEVEL3\\LEVEL4\\L5\\L6\\L7\\L8 directory.");

  ProductPc nine;
  harness::WriteProductFiles(DeepTree(nine, 9));
  EXPECT_EQ(FoundOrProblem(nine), "Quorvane not found in drive C:");
}

TEST(ScanDir, TheScanLineShowsEachPathCutTo33CharactersAndTooManyLevels) {
  ProductPc pc;
  DeepTree(pc, 10);
  std::filesystem::create_directories(pc.c / "LEVEL1" / "LEVEL2" / "LEVEL3" / "LEVEL4" / "L5" /
                                      "L6" / "L7" / "L8" / "SIBLING");
  std::filesystem::create_directories(pc.c / "ZZ");
  pc.Build();
  harness::RowWatcher watcher(pc.machine(), 13, 23, 35);
  pc.machine().memory().SetVideoObserver(&watcher);
  pc.RunRemoval("Enter !dump after Esc Esc");
  pc.machine().memory().SetVideoObserver(&pc.machine().video());

  auto seen = [&](const std::string& text) {
    return std::find(watcher.seen.begin(), watcher.seen.end(), text) != watcher.seen.end();
  };
  EXPECT_TRUE(seen("C:\\"));
  EXPECT_TRUE(seen("C:\\LEVEL1\\LEVEL2\\LEVEL3\\LEVEL4\\L5"));
  // 34 and more characters of path: the first 33 are shown.
  EXPECT_TRUE(seen("C:\\LEVEL1\\LEVEL2\\LEVEL3\\LEVEL4\\L5\\L"));
  EXPECT_FALSE(seen("C:\\LEVEL1\\LEVEL2\\LEVEL3\\LEVEL4\\L5\\L6"));
  EXPECT_TRUE(seen("C:\\ZZ"));
  // L8 has two subdirectories on the ninth level: each gets the notice at the line's start,
  // not behind the one before it.
  const auto notices =
      std::count_if(watcher.seen.begin(), watcher.seen.end(),
                    [](const std::string& s) { return s.rfind("Too many levels", 0) == 0; });
  EXPECT_GE(notices, 1);
  for (const std::string& s : watcher.seen)
    EXPECT_EQ(s.find("Too many levelsToo"), std::string::npos) << s;
}

TEST(ScanDir, TheScanningWindowWhileItRuns) {
  ProductPc pc;
  harness::WriteProductFiles(pc.c / "QVMAIN");
  pc.Build();
  harness::RowWatcher watcher(pc.machine(), 11, 29, 23);
  pc.machine().memory().SetVideoObserver(&watcher);
  pc.RunRemoval("Enter !dump found Esc");
  pc.machine().memory().SetVideoObserver(&pc.machine().video());
  EXPECT_NE(std::find(watcher.seen.begin(), watcher.seen.end(), "SCANNING DIRECTORIES..."),
            watcher.seen.end());
  // Its shadow is gone afterwards: the found screen is in the window's colours.
  const harness::Snapshot& s = pc.snapshots.at("found");
  for (int col = 22; col <= 61; ++col) EXPECT_EQ(s.Attr(16, col), harness::kTextAttr) << col;
}

}  // namespace
}  // namespace removal
