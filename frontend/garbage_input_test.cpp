// Every parser of outside input takes random bytes without reading or writing out of bounds (the
// sanitizers watch) and answers with a result or an error, never a crash. Fixed seeds.

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "convert/log_file.h"
#include "convert/scrambler.h"
#include "convert/settings_file.h"
#include "convert/user_file.h"
#include "frontend/options.h"
#include "frontend/screen/psf_font.h"
#include "pc/drives/fault.h"
#include "pc/programs.h"
#include "world/key_script.h"

namespace frontend {
namespace {

// Random bytes, with the characters the parsers care about more often than chance would give.
std::string Garbage(std::mt19937& rng, size_t max_len) {
  constexpr std::string_view kSpecial = "\"\\!#:=,.+ \t\r\n\x1A\0MZ/";
  std::uniform_int_distribution<size_t> len(0, max_len);
  std::uniform_int_distribution<int> byte(0, 255), coin(0, 2);
  std::uniform_int_distribution<size_t> special(0, kSpecial.size() - 1);
  std::string s(len(rng), '\0');
  for (char& c : s) c = static_cast<char>(coin(rng) == 0 ? kSpecial[special(rng)] : byte(rng));
  return s;
}

std::span<const uint8_t> Bytes(const std::string& s) {
  return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

TEST(GarbageInput, ParsersAnswerEveryInput) {
  std::mt19937 rng(20261220);
  for (int i = 0; i < 3000; ++i) {
    const std::string g = Garbage(rng, i < 2500 ? 64 : 4096);
    world::KeyScriptResult keys = world::ParseKeyScript(g);
    EXPECT_TRUE(keys.error.empty() || keys.steps.empty());
    std::vector<std::string> args = {"--drive", g, g};
    ParseOutcome run = ParseRunOptions(args);
    EXPECT_NE(run.options.has_value(), !run.error.empty());
    pc::FaultParse fault = pc::ParseFault(g);
    EXPECT_NE(fault.rule.has_value(), !fault.error.empty());
    pc::ParseProgramFile(Bytes(g));
    ParsePsfFont(Bytes(g));
    convert::ParseLogFile(Bytes(g));
    convert::ParseUserFile(Bytes(g));
    convert::ConvertSettingsText(g);
    std::string field = g.substr(0, 200);
    for (int width : {-5, 0, 1, 11, 127, 200}) {
      convert::Unscramble(convert::Scramble(field, width), width);
      convert::Unscramble(field, width);
    }
  }
}

}  // namespace
}  // namespace frontend
