#include "ui/keyboard.h"

#include <gtest/gtest.h>

#include "harness/ui_pc.h"

namespace ui {
namespace {

using harness::KeyChar;
using harness::KeyNamed;
using harness::TestPc;

TEST(WaitKey, DropsTypedAheadKeysAndWaitsForANewOne) {
  TestPc t;
  t.keys->Ahead(KeyChar('a')).Ahead(KeyNamed("Enter")).Key(KeyNamed("Up"));
  EXPECT_EQ(WaitKey(t.s()), kKeyUp);
  EXPECT_EQ(t.m().keyboard().buffered(), 0);
}

TEST(WaitKey, CharacterCodesAndMinusScanCodes) {
  struct Case {
    const char* key;
    int code;
  } cases[] = {{"Enter", 13}, {"Esc", 27},    {"Backspace", 8}, {"Up", -72},    {"Down", -80},
               {"Left", -75}, {"Right", -77}, {"F1", -59},      {"Alt+C", -46}, {"Alt+R", -19}};
  TestPc t;
  for (const Case& c : cases) t.Press(c.key);
  for (const Case& c : cases) EXPECT_EQ(WaitKey(t.s()), c.code) << c.key;
}

struct AskCase {
  const char* key;
  int want_key;
  const char* want_answer;
};

TEST(AskYesNo, OneKeyMaskedWithFiveF) {
  const AskCase cases[] = {
      {"n", 78, "N"},      {"N", 78, "N"},   {"y", 89, "Y"},   {"Enter", 13, "Y"}, {"Esc", 27, "Y"},
      {"Space", -57, "Y"}, {"F1", -59, "Y"}, {"1", 0x11, "Y"}, {"q", 'Q', "Y"},
  };
  for (const AskCase& c : cases) {
    SCOPED_TRACE(c.key);
    TestPc t;
    if (std::string_view(c.key).size() == 1)
      t.Type(c.key);
    else
      t.Press(c.key);
    std::string answer = "Y";
    int key = 0;
    AskYesNo(t.s(), answer, " Go on? (Y/N) ", key, 0x1F, 0x70, 5, 5);
    EXPECT_EQ(key, c.want_key);
    EXPECT_EQ(answer, c.want_answer);
  }
}

TEST(AskYesNo, ShowsPromptAndAnswerAndRestoresTheCursorShape) {
  for (pc::Adapter a : {pc::Adapter::kVga, pc::Adapter::kMda}) {
    TestPc t(a);
    pc::Regs r;
    r.set_ah(0x01);
    r.cx = 0x0105;
    t.m().Int(0x10, r);
    uint16_t shape_waiting = 0;
    uint16_t answer_cell = 0;
    t.m().SetWaitHook([&] {
      shape_waiting = t.m().video().CursorShape();
      answer_cell = t.Cell(19, 13);
      EXPECT_EQ(t.Cursor(), std::make_pair(19, 13));
    });
    t.Type("y");
    std::string answer = "N";
    int key = 0;
    AskYesNo(t.s(), answer, " Sure? ", key, 0x1F, 0x70, 19, 6);
    EXPECT_EQ(t.Text(19, 6, 8), " Sure? Y");
    EXPECT_EQ(t.Attr(19, 6), 0x1F);
    EXPECT_EQ(answer_cell, 0x7000 | 'N');  // the default, in the answer attribute
    EXPECT_EQ(t.Cell(19, 13), 0x1F00 | 'Y');
    EXPECT_EQ(shape_waiting, a == pc::Adapter::kMda ? 0x0C0D : 0x0607);
    EXPECT_EQ(t.m().video().CursorShape(), 0x0105);
    EXPECT_EQ(t.Cursor(), std::make_pair(19, 13));
  }
}

TEST(AskYesNo, TakesATypedAheadKeyAtOnce) {
  TestPc t;
  t.keys->Ahead(KeyChar('n'));
  std::string answer = "Y";
  int key = 0;
  AskYesNo(t.s(), answer, "", key, 0x07, 0x70, 1, 1);
  EXPECT_EQ(key, 78);
  EXPECT_EQ(t.m().keyboard().waits(), 0u);
  EXPECT_EQ(t.Cell(1, 1), 0x0700 | 'N');  // an empty prompt: the answer on the given cell
}

}  // namespace
}  // namespace ui
