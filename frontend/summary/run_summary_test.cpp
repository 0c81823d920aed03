#include "frontend/summary/run_summary.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace frontend {
namespace {

// DOS names come from the PC in code page 437 (82h is é, 90h É, 9Ah Ü); the words are UTF-8.
// The image put into a drive is a host path, UTF-8 already, and is not converted again.
TEST(RunSummary, WritesDosNamesAsTheCharactersTheyShow) {
  const std::vector<std::string> log = {
      "load C:\\CAF\x82.EXE tail \"/\x90T\x82\" ok",
      "end C:\\CAF\x82.EXE code 0",
      "end C:\\\x9A"
      "BER.EXE abandoned",
      "media A: inserted /tmp/caf\xC3\xA9.img",
  };
  EXPECT_EQ(DescribeRun(log), (std::vector<std::string>{
                                  "started C:\\CAFé.EXE /ÉTé",
                                  "C:\\CAFé.EXE ended with return code 0",
                                  "C:\\ÜBER.EXE was still running when the run ended",
                                  "put /tmp/café.img into A:",
                              }));

  const FolderSnapshot before = {{"\\OLD\x82", {}}};
  const FolderSnapshot after = {{"\\QV\x90", {true}}};
  EXPECT_EQ(DescribeChanges('C', before, after),
            (std::vector<std::string>{"added directory C:\\QVÉ", "removed C:\\OLDé"}));
}

}  // namespace
}  // namespace frontend
