// Random keys against the whole program: whatever a user types, in whatever screen, QVCOPY must
// neither crash nor leave the PC in a state DOS would not survive. The runs are repeatable: each
// uses a fixed seed.

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "harness/product_pc.h"

namespace harness {
namespace {

// Keys a user might press anywhere. Esc is rarer than the others, so that runs get deep into the
// dialogues before one ends them.
constexpr const char* kKeys[] = {
    "Enter", "Enter", "Enter", "Enter",     "Space", "Up", "Down",  "Left",  "Right", "Home",
    "End",   "Del",   "Ins",   "Backspace", "Tab",   "F1", "Alt+C", "Alt+R", "Y",     "N",
    "O",     "I",     "R",     "C",         "D",     "x",  ":",     "\\",    "Q",     "5",
};

std::string RandomScript(uint32_t seed, int keys) {
  std::mt19937 rng(seed);
  std::uniform_int_distribution<size_t> pick(0, std::size(kKeys) - 1);
  std::uniform_int_distribution<int> esc(0, 299);
  // Into the installation or the removal first; the menu's own keys end a run too soon.
  std::string script = seed % 2 == 0 ? "I " : "R ";
  for (int i = 0; i < keys; ++i) {
    const char* k = esc(rng) == 0 ? "Esc" : kKeys[pick(rng)];
    if (std::string_view(k) == "\\") k = "\"\\\\\"";
    script += k;
    script += ' ';
  }
  return script;
}

TEST(RandomKeys, NoSequenceOfKeysBreaksTheProgram) {
  for (uint32_t seed = 1; seed <= 45; ++seed) {
    // The adapters with their own code paths: colour, CGA with its retrace waits, monochrome.
    const pc::Adapter adapter = seed % 3 == 0   ? pc::Adapter::kVga
                                : seed % 3 == 1 ? pc::Adapter::kCga
                                                : pc::Adapter::kMda;
    SCOPED_TRACE("seed " + std::to_string(seed) + " adapter " +
                 std::string(pc::AdapterName(adapter)));
    ProductPc pc(adapter);
    pc.Run(RandomScript(seed, 400));
    const int code = pc.ExitCode();
    // Either QVCOPY ended with a code of the protocol, or it still waits for keys.
    if (!pc.keys_ran_out) {
      EXPECT_TRUE(code == 2 || (code >= 129 && code <= 154) || (code >= 193 && code <= 218))
          << code;
    }
    // Whatever happened, the program is gone and DOS is back at the shell when it ended.
    if (!pc.keys_ran_out) {
      EXPECT_EQ(pc::KernelOf(pc.machine()).current_psp(), pc::KernelOf(pc.machine()).root_psp());
    }
  }
}

}  // namespace
}  // namespace harness
