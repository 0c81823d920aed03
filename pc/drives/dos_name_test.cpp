/*
 * Checks name parsing, printing, pattern matching and device lookup with tables of cases, then the
 * conversion between packed DOS stamps and UTC seconds. The name tests build their input with
 * ParseDosName, so a parsing fault can show up in the matching and device tests too. The stamp
 * tests compare against hand-worked field values and then rely on round trips.
 */
#include "pc/drives/dos_name.h"

#include <gtest/gtest.h>

#include "pc/drives/dos_stamp.h"

namespace pc {
namespace {

// Gives the raw 11 bytes, so the padding is compared as well. "invalid" has 7 characters and
// cannot be mistaken for a parsed name.
std::string Fcb(std::string_view text) {
  std::optional<DosName> name = ParseDosName(text);
  if (!name) return "invalid";
  return std::string(name->bytes.begin(), name->bytes.end());
}

TEST(DosName, ParsesComponentsAsTheHandleCallsDo) {
  struct Case {
    std::string_view text;
    std::string_view fcb;
  } cases[] = {
      {"QVPROF", "QVPROF     "},
      {"qvprof.dbf", "QVPROF  DBF"},
      {"LONGFILENAME.HTML", "LONGFILEHTM"},  // each part cut to 8.3
      {"QVPROF.", "QVPROF     "},            // trailing dot: blank extension
      {"*.*", "???????????"},
      {"*", "????????   "},
      {"A*B.T*X", "A???????T??"},  // what follows '*' in a part is ignored
      {"FILE?.TXT", "FILE?   TXT"},
      {"QV  .EXE", "QV      EXE"},  // trailing blanks of a part are padding
      {"~$#!.{}@", "~$#!    {}@"},
      {"\xE4.X", "\xE4       X  "},
      {"A B", "invalid"},  // embedded blank
      {".TXT", "invalid"},
      {"", "invalid"},
      {"A.B.C", "invalid"},
      {"A+B", "invalid"},
      {"A:B", "invalid"},
      {"A\"B", "invalid"},
      {"A|B", "invalid"},
      {"A\tB", "invalid"},
      {"A[B]", "invalid"},
      {"A;B", "invalid"},
      {"A,B", "invalid"},
      {"A=B", "invalid"},
      {"A<B>", "invalid"},
  };
  // The text is printed on failure because the loop would otherwise not show which row broke.
  for (const Case& c : cases) EXPECT_EQ(Fcb(c.text), c.fcb) << c.text;
}

TEST(DosName, ShowsNamesWithADotOnlyWhenThereIsAnExtension) {
  // The optionals are dereferenced unchecked here and in the tests below, so new rows there must
  // use text that ParseDosName accepts.
  EXPECT_EQ(ParseDosName("autoexec.bat")->ToString(), "AUTOEXEC.BAT");
  EXPECT_EQ(ParseDosName("QVPASS.")->ToString(), "QVPASS");
  EXPECT_EQ(DosPathToString({*ParseDosName("QVMAIN"), *ParseDosName("SUB.X")}), "QVMAIN\\SUB.X");
}

// LPT4 and COM5 are visible because the device table ends at LPT3 and COM4. NUL.TXT and COM1.X are
// hidden although they have extensions, since only the name part is looked up.
TEST(DosName, HostNamesAreVisibleOnlyInStoredForm) {
  struct Case {
    std::string_view host;
    bool visible;
  } cases[] = {
      {"QVMAIN.EXE", true},
      {"README", true},
      {"readme.txt", false},
      {"Readme.TXT", false},
      {"LONGFILENAME.TXT", false},
      {"A.HTML", false},
      {"QVPASS.", false},
      {"A B.TXT", false},
      {"A.B.C", false},
      {".hidden", false},
      {"FILE?.TXT", false},
      {"CON", false},
      {"NUL.TXT", false},
      {"COM1.X", false},
      {"CLOCK$", false},
      {"LPT4", true},
      {"COM5", true},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseHostName(c.host).has_value(), c.visible) << c.host;
}

// "*" fills just the name part and leaves the extension blank, so it finds QVPROF but not
// QVMAIN.EXE. "FILE?.TXT" finds FILE.TXT because its '?' meets a padding blank.
TEST(DosName, PatternsMatchPerPartIncludingThePadding) {
  struct Case {
    std::string_view pattern;
    std::string_view name;
    bool match;
  } cases[] = {
      {"*.*", "QVMAIN.EXE", true}, {"*.*", "QVPROF", true},         {"*", "QVPROF", true},
      {"*", "QVMAIN.EXE", false},  {"FILE?.TXT", "FILE.TXT", true}, {"*.BA?", "X.BA", true},
      {"*.TXT", "A.TXB", false},   {"QV*.*", "QVLOG", true},        {"QV*.*", "XQV.EXE", false},
      {"Q?PROF", "QVPROF", true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MatchesPattern(*ParseDosName(c.pattern), *ParseDosName(c.name)), c.match)
        << c.pattern << " " << c.name;
  }
}

// "CO" and "CONX" guard both ends of the comparison: a shorter name and a longer one must each
// differ from the padded "CON".
TEST(DosName, DeviceNamesIgnoreTheExtension) {
  struct Case {
    std::string_view name;
    std::optional<DosDevice> device;
  } cases[] = {
      {"CON", DosDevice::kCon},     {"con.txt", DosDevice::kCon},  {"NUL.XYZ", DosDevice::kNul},
      {"PRN.DAT", DosDevice::kPrn}, {"CLOCK$", DosDevice::kClock}, {"COM4", DosDevice::kCom4},
      {"LPT3.X", DosDevice::kLpt3}, {"AUX", DosDevice::kAux},      {"CONX", std::nullopt},
      {"COM5", std::nullopt},       {"LPT4", std::nullopt},        {"CO", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(DeviceNamed(*ParseDosName(c.name)), c.device) << c.name;
}

TEST(DosStamp, MapsToUtcSecondsInTwoSecondSteps) {
  const DosStamp stamp = MakeDosStamp(1994, 3, 15, 9, 30, 58);
  // Hour 9 is shifted by 11 bits (2048) and minute 30 by 5 (32); 58 seconds are stored as 29. In
  // the date, 14 is 1994 - 1980.
  EXPECT_EQ(stamp.time, 9 * 2048 + 30 * 32 + 29);
  EXPECT_EQ(stamp.date, 14 * 512 + 3 * 32 + 15);
  EXPECT_EQ(DosStampToUnixSeconds(stamp), 763723858);  // 1994-03-15 09:30:58 UTC
  EXPECT_EQ(UnixSecondsToDosStamp(763723858), stamp);
  EXPECT_EQ(UnixSecondsToDosStamp(763723859), stamp);  // odd seconds go down
  // 2000 is divisible by 400, so February 29 exists and must survive the round trip.
  EXPECT_EQ(UnixSecondsToDosStamp(DosStampToUnixSeconds(MakeDosStamp(2000, 2, 29, 23, 59, 58))),
            MakeDosStamp(2000, 2, 29, 23, 59, 58));
}

TEST(DosStamp, ClampsToDosRange) {
  EXPECT_EQ(UnixSecondsToDosStamp(0), MakeDosStamp(1980, 1, 1, 0, 0, 0));
  // 2^40 seconds lies tens of thousands of years ahead, far past the last year the 7-bit field can
  // hold (1980 + 127 = 2107).
  EXPECT_EQ(UnixSecondsToDosStamp(int64_t{1} << 40), MakeDosStamp(2107, 12, 31, 23, 59, 58));
  // Month 13, day 31 of a 30-day month, minute 63: each field clamped.
  const DosStamp bad{static_cast<uint16_t>(10 << 9 | 13 << 5 | 31),
                     static_cast<uint16_t>(25 << 11 | 63 << 5 | 31)};
  // Hour 25 becomes 23, minute 63 becomes 59, and the seconds field 31 means 62, which becomes 58.
  EXPECT_EQ(UnixSecondsToDosStamp(DosStampToUnixSeconds(bad)),
            MakeDosStamp(1990, 12, 31, 23, 59, 58));
}

}  // namespace
}  // namespace pc
