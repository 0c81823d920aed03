#include "world/key_script.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace world {
namespace {

// Steps as "key 1C0D@1 ahead 011B@2 insert A:path@3 eject B:@4 dump name@5".
std::string Describe(const std::vector<ScriptStep>& steps) {
  std::string text;
  for (const ScriptStep& step : steps) {
    if (!text.empty()) text += ' ';
    char key[8];
    std::snprintf(key, sizeof key, "%04X", step.key);
    switch (step.kind) {
      case ScriptStep::Kind::kKey:
        text += std::string("key ") + key;
        break;
      case ScriptStep::Kind::kAhead:
        text += std::string("ahead ") + key;
        break;
      case ScriptStep::Kind::kInsert:
        text += "insert " + std::string(1, step.drive) + ":" + step.arg;
        break;
      case ScriptStep::Kind::kEject:
        text += "eject " + std::string(1, step.drive) + ":";
        break;
      case ScriptStep::Kind::kDump:
        text += "dump " + step.arg;
        break;
    }
    text += "@" + std::to_string(step.line);
  }
  return text;
}

struct GoodCase {
  const char* script;
  const char* steps;
};

TEST(ParseKeyScript, TurnsTokensIntoSteps) {
  const GoodCase cases[] = {
      {"", ""},
      {"  # only a comment\n\n", ""},
      {"Enter", "key 1C0D@1"},
      {"enter ESC tab BackSpace space", "key 1C0D@1 key 011B@1 key 0F09@1 key 0E08@1 key 3920@1"},
      {"Up Down Left Right Home End PgUp PgDn Ins Del",
       "key 4800@1 key 5000@1 key 4B00@1 key 4D00@1 key 4700@1 key 4F00@1 key 4900@1 key 5100@1 "
       "key 5200@1 key 5300@1"},
      {"F1 F10 F12 Alt+C alt+r Ctrl+C Shift+Tab",
       "key 3B00@1 key 4400@1 key 8600@1 key 2E00@1 key 1300@1 key 2E03@1 key 0F00@1"},
      {"Shift+F1 ctrl+f10 Alt+0 Ctrl+Left Key+0082 !ahead key+5400",
       "key 5400@1 key 6700@1 key 8100@1 key 7300@1 key 0082@1 ahead 5400@1"},
      // Single characters, including ones that could be mistaken for syntax.
      {"y N 1 ! \\ ~", "key 1579@1 key 314E@1 key 0231@1 key 0221@1 key 2B5C@1 key 297E@1"},
      // Strings type each character; \" and \\ are their escapes; # inside is text.
      {"\"C:\\\\QV\"", "key 2E43@1 key 273A@1 key 2B5C@1 key 1051@1 key 2F56@1"},
      {"\"a \\\"#\"", "key 1E61@1 key 3920@1 key 2822@1 key 0423@1"},
      {"\"\"", ""},
      // Comments end at the line's end; a # inside a bare token is part of it.
      {"Enter # Esc\nTab", "key 1C0D@1 key 0F09@2"},
      // Lines are counted across blank lines and comments; CR LF endings are fine.
      {"Enter\r\n\r\n# c\r\n  Esc\r\n", "key 1C0D@1 key 011B@4"},
      {"!ahead Esc Enter", "ahead 011B@1 key 1C0D@1"},
      {"!ahead y", "ahead 1579@1"},
      {"!ahead \"ab\"", "ahead 1E61@1 ahead 3062@1"},
      {"!AHEAD !", "ahead 0221@1"},
      {"!insert A: /tmp/bootmoat\nEnter", "insert A:/tmp/bootmoat@1 key 1C0D@2"},
      {"!insert b: \"/tmp/my disk\"", "insert B:/tmp/my disk@1"},
      {"!eject a: Enter", "eject A:@1 key 1C0D@1"},
      {"!dump welcome", "dump welcome@1"},
      {"!dump \"out/first screen\"", "dump out/first screen@1"},
      // UTF-8 text types its code page 437 characters as the terminal does (Alt and the
      // character's number on the keypad): a string, a one-character token, !ahead.
      {"\"caf\xC3\xA9 \xC2\xBD\"",
       "key 2E63@1 key 1E61@1 key 2166@1 key 0082@1 key 3920@1 key 00AB@1"},
      {"\xC3\xA9 !ahead \xE2\x96\x92 \xCE\xB2", "key 0082@1 ahead 00B1@1 key 00E1@1"},
      // A byte order mark at the start is no token.
      {"\xEF\xBB\xBF"
       "Enter\n\"\xC3\xA9\"",
       "key 1C0D@1 key 0082@2"},
  };
  for (const GoodCase& c : cases) {
    KeyScriptResult result = ParseKeyScript(c.script);
    EXPECT_EQ(result.error, "") << c.script;
    EXPECT_EQ(Describe(result.steps), c.steps) << c.script;
  }
}

struct BadCase {
  std::string script;
  const char* line;   // "line N:" that the message starts with
  const char* token;  // the part of the message that names the bad token or what is missing
};

TEST(ParseKeyScript, NamesTheLineAndTheBadToken) {
  const BadCase cases[] = {
      {"Enter\nEntr", "line 2:", "unknown key name \"Entr\""},
      {"Alt+[", "line 1:", "unknown key name \"Alt+[\""},
      {"Shift+F11", "line 1:", "unknown key name \"Shift+F11\""},
      {"Key+0000", "line 1:", "unknown key name \"Key+0000\""},
      {"Esc#comment", "line 1:", "unknown key name \"Esc#comment\""},
      {"\n\n\"abc",
       "line 3:", "unterminated string \"\"abc\" (a string ends with \" on the same line)"},
      {"\"abc\ndef\"", "line 1:", "unterminated string \"\"abc\""},
      {"\"C:\\QV\"", "line 1:", "unknown escape in string \"\"C:\\Q\""},
      {"\"ab\"Enter", "line 1:", "\"\"ab\"Enter\""},
      {"\xE9", "line 1:", "no key types the character 0xE9 in \"\\xE9\""},
      {"caf\xC3\xA9", "line 1:", "unknown key name \"caf\\xC3\\xA9\" (text goes in quotes)"},
      {"\"1 \xE2\x82\xAC\"", "line 1:", "no key types the character U+20AC in \"\"1 \\xE2"},
      {"\"caf\xC3\"", "line 1:", "no key types the character 0xC3 in \"\"caf\\xC3\"\""},
      {"Enter \xEF\xBB\xBF", "line 1:", "no key types the character U+FEFF"},
      {"!ahead", "line 1:", "!ahead needs a key"},
      {"!ahead\nEnter", "line 1:", "!ahead needs a key"},
      {"!ahead Entr", "line 1:", "unknown key name \"Entr\""},
      {"!ahead !dump x", "line 1:", "!ahead takes a key, not \"!dump\""},
      {"!insert", "line 1:", "\"!insert\" needs a drive"},
      {"!insert A:", "line 1:", "\"!insert\" needs a path"},
      {"!insert A:\n/tmp/x", "line 1:", "\"!insert\" needs a path"},
      {"!insert A: \"\"", "line 1:", "\"!insert\" needs a path"},
      {"!insert AB: /tmp", "line 1:", "bad drive \"AB:\""},
      {"!insert A /tmp", "line 1:", "bad drive \"A\""},
      {"!eject 1:", "line 1:", "bad drive \"1:\""},
      {"Enter\n!eject", "line 2:", "\"!eject\" needs a drive"},
      {"!dump", "line 1:", "\"!dump\" needs a name"},
      {"!wait 5", "line 1:", "unknown directive \"!wait\""},
  };
  for (const BadCase& c : cases) {
    KeyScriptResult result = ParseKeyScript(c.script);
    EXPECT_EQ(result.error.rfind(c.line, 0), 0u) << c.script << " gave: " << result.error;
    EXPECT_NE(result.error.find(c.token), std::string::npos)
        << c.script << " gave: " << result.error;
    EXPECT_TRUE(result.steps.empty()) << c.script;
  }
}

}  // namespace
}  // namespace world
