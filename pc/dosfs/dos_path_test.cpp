#include "pc/dosfs/dos_path.h"

#include <gtest/gtest.h>

namespace pc {
namespace {

// Drives A: and C:, with C:\QVMAIN\SUB current on C:.
PathParse Parse(std::string_view text) {
  const DosPath root;
  const DosPath sub = {*ParseDosName("QVMAIN"), *ParseDosName("SUB")};
  return CanonicalisePath(text, 2, [&](uint8_t drive) -> const DosPath* {
    if (drive == 0) return &root;
    if (drive == 2) return &sub;
    return nullptr;
  });
}

TEST(CanonicalisePath, ResolvesPathsAsTheHandleCallsDo) {
  struct Case {
    std::string_view text;
    std::string_view canonical;
    bool wildcards = false;
  } cases[] = {
      {"QVPROF", "C:\\QVMAIN\\SUB\\QVPROF"},
      {"..\\QVPROF", "C:\\QVMAIN\\QVPROF"},
      {"..\\..", "C:\\"},
      {".\\X\\.\\Y", "C:\\QVMAIN\\SUB\\X\\Y"},
      {"\\QVMAIN\\..\\AUTOEXEC.BAT", "C:\\AUTOEXEC.BAT"},
      {"c:/qvmain//sub\\\\file.txt", "C:\\QVMAIN\\SUB\\FILE.TXT"},
      {"C:\\QVMAIN\\", "C:\\QVMAIN"},
      {"C:", "C:\\QVMAIN\\SUB"},
      {"C:\\", "C:\\"},
      {"\\\\SERVER\\SHARE", "C:\\SERVER\\SHARE"},
      {"A:FILE", "A:\\FILE"},
      {"a:\\longdirectory\\longfilename.html", "A:\\LONGDIRE\\LONGFILE.HTM"},
      {"\\*.*", "C:\\????????.???", true},
      {"\\QV?AIN.*", "C:\\QV?AIN.???", true},
      {"/etc/passwd", "C:\\ETC\\PASSWD"},  // a host path stays inside the drive
  };
  for (const Case& c : cases) {
    PathParse p = Parse(c.text);
    ASSERT_EQ(p.error, 0) << c.text;
    EXPECT_EQ(p.path.ToString(), c.canonical) << c.text;
    EXPECT_EQ(p.path.wildcards, c.wildcards) << c.text;
    EXPECT_FALSE(p.path.device) << c.text;
  }
}

TEST(CanonicalisePath, RefusesWithTheErrorDosGives) {
  struct Case {
    std::string_view text;
    uint16_t error;
  } cases[] = {
      {"", 2},         {"..\\..\\..", 3},  // above the root
      {"C:\\..", 3},   {"..\\..\\..\\ETC\\PASSWD", 3},
      {"A:..", 3},     {"D:FILE", 3},  // no such drive
      {"1:FILE", 3},   {"A|B", 2},
      {"A|B\\C", 3},   {"A.B.C", 2},
      {"A.B.C\\D", 3}, {"...", 2},
      {"*\\FILE", 3},  // wildcards only in the last part
      {"C:\\A:B", 2},  {"A B", 2},
  };
  for (const Case& c : cases) EXPECT_EQ(Parse(c.text).error, c.error) << c.text;

  std::string deep = "\\";
  for (int i = 0; i < 20; ++i) deep += "DIRECTRY\\";
  EXPECT_EQ(Parse(deep + "FILE").error, 3);  // over the path buffer
}

TEST(CanonicalisePath, DeviceNamesInAnyDirectoryWithAnyExtension) {
  struct Case {
    std::string_view text;
    DosDevice device;
  } cases[] = {
      {"CON", DosDevice::kCon},          {"C:\\NOWHERE\\NUL.TXT", DosDevice::kNul},
      {"A:prn.dat", DosDevice::kPrn},    {"..\\CLOCK$", DosDevice::kClock},
      {"\\DEV\\COM1", DosDevice::kCom1},
  };
  for (const Case& c : cases) {
    PathParse p = Parse(c.text);
    ASSERT_EQ(p.error, 0) << c.text;
    EXPECT_EQ(p.path.device, c.device) << c.text;
  }
  EXPECT_FALSE(Parse("CON\\FILE").path.device);  // a device name as a directory is just a name
  EXPECT_FALSE(Parse("CON*").path.device);
}

// Found by the path fuzzer: a path that ends on a device's name through "." or ".." named a file
// of that name, while its canonical text named the device.
TEST(CanonicalisePath, ThePathsLastNameDecidesAfterDotAndDotDot) {
  for (std::string_view text : {"CLOCK$\\.", "A:\\CON\\X\\..", "NUL.TXT\\.\\.\\"}) {
    PathParse p = Parse(text);
    ASSERT_EQ(p.error, 0) << text;
    ASSERT_TRUE(p.path.device) << text;
    EXPECT_EQ(Parse(p.path.ToString()).path.device, p.path.device) << text;
  }
  EXPECT_FALSE(Parse("A:\\X\\CON\\..").path.device);
}

}  // namespace
}  // namespace pc
