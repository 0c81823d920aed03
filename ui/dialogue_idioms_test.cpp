#include "ui/dialogue_idioms.h"

#include <gtest/gtest.h>

#include "harness/ui_pc.h"
#include "ui/console.h"

namespace ui {
namespace {

using harness::ProgramPc;
using harness::TestPc;

TEST(CancelExit, ClearsPrintsEscExitAndEndsWithCodeTwo) {
  bool went_on = false;
  ProgramPc p([&](Screen& s) {
    SetCursor(s, 5, 5);
    PrintText(s, "some dialogue");
    CancelExit(s);
    went_on = true;
  });
  const pc::ExecResult r = p.Run();
  EXPECT_EQ(r.error, 0);
  EXPECT_EQ(r.code, kCancelExitCode);
  EXPECT_FALSE(went_on);
  EXPECT_EQ(p.Row(24), "ESC EXIT" + std::string(72, ' '));
  EXPECT_EQ(p.Row(5), std::string(80, ' '));
  EXPECT_TRUE(p.machine->speaker().tones().empty());
}

TEST(CancelExit, GivesTheCodeToTheExitCodeHookAndCanBeepFirst) {
  int recorded = -1;
  ProgramPc p([&](Screen& s) {
    s.set_exit_code = [&](uint8_t code) { recorded = code; };
    CancelExit(s, true);
  });
  const pc::ExecResult r = p.Run();
  EXPECT_EQ(recorded, 2);
  EXPECT_EQ(r.code, 0);  // the hook's owner supplies the code at 4Ch
  EXPECT_EQ(p.machine->speaker().tones().size(), 2u);
}

TEST(ExitWithMessage, PrintsEachLineFromRow24) {
  ProgramPc p([](Screen& s) {
    ExitWithMessage(s, {"ESC EXIT", "Quorvane has NOT been installed."}, 2);
  });
  EXPECT_EQ(p.Run().code, 2);
  EXPECT_EQ(p.Row(23).substr(0, 9), "ESC EXIT ");
  EXPECT_EQ(p.Row(24).substr(0, 33), "Quorvane has NOT been installed. ");
}

TEST(InputFieldLoop, AFailedCheckReportsAndResumesWhereEditingStopped) {
  TestPc t;
  t.s().colours = kColourColours;
  SetConsoleColour(t.s(), 14, 1);
  t.Press("End");
  t.Type("x");
  t.Press("Enter");
  t.Press("Enter");  // closes the message box
  t.Type("y");
  t.Press("Enter");
  std::string dir = "C:\\QVMAIN";
  int checks = 0;
  InputFieldLoop(t.s(), dir, {65, 16, 7}, [&](Screen& s) {
    ++checks;
    if (dir == "C:\\QVMAINXY") return true;
    ErrorReport(s, "The path is not valid.", "Please re-type your entry.");
    return false;
  });
  EXPECT_EQ(dir, "C:\\QVMAINXY");
  EXPECT_EQ(checks, 2);
  EXPECT_EQ(t.s().edit_key, 13);
  EXPECT_EQ(t.s().console_attr, 0x07);
  EXPECT_EQ(t.m().speaker().tones().size(), 2u);
  EXPECT_EQ(t.Text(16, 7, 12), "C:\\QVMAINXY ");
  EXPECT_EQ(t.Attr(16, 71), 0x70);
  EXPECT_EQ(t.keys->remaining(), 0u);
}

TEST(InputFieldLoop, OtherEndingKeysResumeAndAOneCellFieldIsNotCut) {
  TestPc t;
  t.Press("Up");
  t.Type("zd");  // d lands in the last cell and ends editing: resumed again
  t.Press("Left");
  t.Press("Enter");
  std::string drive = "C";
  InputFieldLoop(t.s(), drive, {1, 15, 40}, [](Screen&) { return true; });
  EXPECT_EQ(drive, "D");

  TestPc u;
  u.Press("Backspace");
  u.Press("Enter");
  std::string blank = "";
  InputFieldLoop(u.s(), blank, {1, 15, 40}, [](Screen&) { return true; });
  EXPECT_EQ(blank, " ");
}

TEST(InputFieldLoop, EscIsTheCancelExit) {
  ProgramPc p([](Screen& s) {
    std::string text = "ABC";
    InputFieldLoop(s, text, {10, 5, 5}, [](Screen&) { return true; });
  });
  p.Type("q");
  p.Press("Esc");
  EXPECT_EQ(p.Run().code, 2);
  EXPECT_EQ(p.Row(24).substr(0, 8), "ESC EXIT");
}

TEST(QuestionLoop, AsksUntilYesNoOrEnter) {
  struct Case {
    char default_answer;
    std::vector<const char*> keys;
    bool yes;
  } cases[] = {
      {'N', {"Enter"}, false}, {'N', {"y"}, true},  {'N', {"x", "Space", "F1", "Y"}, true},
      {'Y', {"Enter"}, true},  {'Y', {"n"}, false}, {'Y', {"Esc", "N"}, false},
  };
  for (const Case& c : cases) {
    TestPc t;
    t.s().colours = kColourColours;
    for (const char* k : c.keys) {
      if (std::string_view(k).size() == 1)
        t.Type(k);
      else
        t.Press(k);
    }
    EXPECT_EQ(QuestionLoop(t.s(), " Install here? (Y/N) ", c.default_answer, 19, 5), c.yes);
    EXPECT_EQ(t.keys->remaining(), 0u);
    EXPECT_EQ(t.Text(19, 5, 21), " Install here? (Y/N) ");
    EXPECT_EQ(t.Attr(19, 5), 0x1F);
    EXPECT_EQ(t.Cell(19, 26), 0x1F00 | (c.yes ? 'Y' : 'N'));
  }
}

}  // namespace
}  // namespace ui
