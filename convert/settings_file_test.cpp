#include "convert/settings_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "convert/scrambler.h"

namespace convert {
namespace {

using Lines = std::vector<std::string>;

std::string Scrambled(std::string_view setting) {
  return Scramble(setting, static_cast<int>(setting.size()));
}

Lines ScrambledAll(const Lines& settings) {
  Lines lines;
  for (const std::string& s : settings) lines.push_back(Scrambled(s));
  return lines;
}

TEST(SettingsConversionTest, EachWordBecomesOneScrambledLine) {
  struct Case {
    const char* name;
    std::string text;
    Lines settings;
  };
  const Case kCases[] = {
      {"two settings, the password length raised",
       "colorMode=1\nminPasswordLen=3",
       {"colorMode=1", "minPasswordLen=4"}},
      {"white space before, between and after",
       "\n \t\ncolorMode=0   qvpassDir=D:\\QV\t\n\n\nother=x\n\n",
       {"colorMode=0", "qvpassDir=D:\\QV", "other=x"}},
      {"only the exact word is raised",
       "minPasswordLen=35 minPasswordLen=4 minPasswordLen=30",
       {"minPasswordLen=35", "minPasswordLen=4", "minPasswordLen=30"}},
      {"a word that is no setting is carried over",
       "colorMode=1 README",
       {"colorMode=1", "README"}},
      {"only white space", " \t\n\r\n ", {}},
      {"empty", "", {}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const ConvertedSettings converted = ConvertSettingsText(c.text);
    EXPECT_EQ(converted.problem, SettingsProblem::kNone);
    EXPECT_EQ(converted.lines, ScrambledAll(c.settings));
  }
  // Each line unscrambles at its own length.
  const Lines lines = ConvertSettingsText("colorMode=1\nminPasswordLen=3").lines;
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].size(), 11u);
  EXPECT_EQ(lines[1].size(), 16u);
  EXPECT_EQ(Unscramble(lines[1], 16), "minPasswordLen=4");
}

TEST(SettingsConversionTest, AlreadyCurrentFileIsNotScrambledAgain) {
  const Lines settings = {"colorMode=1", "qvpassDir=C:\\QVMAIN", "minPasswordLen=3"};
  std::string text;
  for (const std::string& line : ScrambledAll(settings)) text += line + "\n";
  const ConvertedSettings converted = ConvertSettingsText(text);
  EXPECT_EQ(converted.problem, SettingsProblem::kNone);
  EXPECT_EQ(converted.lines,
            ScrambledAll({"colorMode=1", "qvpassDir=C:\\QVMAIN", "minPasswordLen=4"}));
}

TEST(SettingsConversionTest, RefusesTextAndSettingsBeyondTheLimits) {
  const std::string word_126 = "k=" + std::string(124, 'v');
  const std::string word_127 = word_126 + "v";
  // 2047 characters in all: sixteen words of 126 and blanks between them, and "a=1" last.
  std::string text_2047;
  while (text_2047.size() + word_126.size() + 1 <= 2043) text_2047 += word_126 + " ";
  text_2047 += std::string(2047 - text_2047.size() - 3, ' ') + "a=1";
  ASSERT_EQ(text_2047.size(), 2047u);

  EXPECT_EQ(ConvertSettingsText(text_2047).problem, SettingsProblem::kNone);
  EXPECT_EQ(ConvertSettingsText(text_2047 + " ").problem, SettingsProblem::kTextTooLong);
  EXPECT_EQ(ConvertSettingsText(word_126).lines, Lines{Scrambled(word_126)});
  const ConvertedSettings too_long = ConvertSettingsText("a=1 " + word_127);
  EXPECT_EQ(too_long.problem, SettingsProblem::kSettingTooLong);
  EXPECT_TRUE(too_long.lines.empty());
}

// A scrambled line holds the characters 33 to 160 except 128; any other would come back changed
// or cut the setting short.
TEST(SettingsConversionTest, RefusesCharactersAScrambledLineCannotHold) {
  for (const char* word : {"dir=\x80x", "dir=\xA1", "dir=\xFF", "a=\x01"}) {
    EXPECT_EQ(ConvertSettingsText(std::string("a=1 ") + word).problem,
              SettingsProblem::kNotStorable);
  }
  const std::string extended = "qvpassDir=C:\\\x8E\xA0";  // 142 and 160 come back whole
  const Lines lines = ConvertSettingsText(extended).lines;
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(Unscramble(lines[0], static_cast<int>(extended.size())), extended);
}

TEST(SettingsFormatTest, TellsEarlierFromCurrent) {
  const Lines plain = {"colorMode=1", "qvpassDir=C:\\QVMAIN", "minPasswordLen=4"};
  EXPECT_EQ(DetectSettingsFormat(plain), DataFormat::kEarlier);
  EXPECT_EQ(DetectSettingsFormat(ScrambledAll(plain)), DataFormat::kCurrent);
  EXPECT_EQ(PlainSettings(ScrambledAll(plain), DataFormat::kCurrent), plain);
  EXPECT_EQ(DetectSettingsFormat(Lines{"colorMode=1", "=1"}), std::nullopt);
  EXPECT_EQ(DetectSettingsFormat(Lines{"colorMode=1", Scrambled("qvpassDir=C:\\QVMAIN")}),
            std::nullopt);
}

TEST(FreshInstallSettingsTest, RulesOfAFreshInstallation) {
  struct Case {
    std::string setting;
    bool colour;
    std::string result;
  };
  const Case kCases[] = {
      {"colorMode=0", true, "colorMode=1"},
      {"colorMode=1", false, "colorMode=0"},
      {"colorMode=", true, "colorMode=1"},
      {"qvpassDir=A:\\OLDDIR", true, "qvpassDir=C:\\QVMAIN"},
      {"qvpassDir=", false, "qvpassDir=C:\\QVMAIN"},
      {"minPasswordLen=3", true, "minPasswordLen=4"},
      {"minPasswordLen=35", true, "minPasswordLen=4"},
      {"minPasswordLen=4", true, "minPasswordLen=4"},
      {"minPasswordLen=13", true, "minPasswordLen=13"},
      {"colormode=0", true, "colormode=0"},
      {"other=3", false, "other=3"},
      {"", true, ""},
  };
  for (const Case& c : kCases) {
    EXPECT_EQ(FreshInstallSetting(c.setting, c.colour, "C:\\QVMAIN"), c.result) << c.setting;
  }
}

TEST(FreshInstallSettingsTest, AdaptsTheScrambledLinesOfTheFile) {
  const Lines before = ScrambledAll(
      {"colorMode=1", "", "qvpassDir=C:\\QVMAIN", "minPasswordLen=35", "screenSaver=120"});
  const Lines after = AdaptSettingsLines(before, false, "D:\\SECURE\\QV");
  EXPECT_EQ(after, ScrambledAll({"colorMode=0", "", "qvpassDir=D:\\SECURE\\QV", "minPasswordLen=4",
                                 "screenSaver=120"}));
}

TEST(FreshInstallSettingsTest, KeepsLinesItCannotRewriteWhole) {
  const std::string long_line = Scrambled("note=" + std::string(121, 'x')) + "!";  // 127
  const std::string dir_line = Scrambled("qvpassDir=C:\\QVMAIN");
  const Lines before = {long_line, dir_line};
  const std::string long_dir = "C:\\" + std::string(114, 'D');  // "qvpassDir=" + 117 = 127
  EXPECT_EQ(AdaptSettingsLines(before, true, long_dir), before);
  EXPECT_EQ(AdaptSettingsLines(before, true, "C:\\\x80"), before);
}

}  // namespace
}  // namespace convert
