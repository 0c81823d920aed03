#include "ui/field_editor.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "harness/ui_pc.h"
#include "ui/adapter.h"
#include "ui/keyboard.h"

namespace ui {
namespace {

using harness::TestPc;

constexpr int kDone = 0x30;
constexpr int kEditing = 0x70;

// Keys by token: one character is typed, anything longer is a key name.
void Queue(TestPc& t, const std::vector<std::string>& keys) {
  for (const std::string& k : keys) {
    if (k.size() == 1)
      t.Type(k);
    else
      t.Press(k);
  }
}

std::string Padded(std::string s, size_t width) {
  s.resize(width, ' ');
  return s;
}

struct Edited {
  std::string text;
  int length = -1;
  int key = 0;
};

Edited Edit(TestPc& t, std::string text, const std::vector<std::string>& keys, int mode = 0,
            bool numeric = false, bool upper = true, int row = 16, int col = 7) {
  Queue(t, keys);
  Edited e{std::move(text), -1, mode};
  EditField(t.s(), e.text, e.length, e.key, numeric, upper, kDone, kEditing, row, col);
  return e;
}

struct KeyCase {
  const char* name;
  std::string field;
  std::vector<std::string> keys;
  std::string text;  // the field afterwards, blanks up to its width added
  int length;
  int key;
};

TEST(EditField, KeyByKey) {
  const std::string data = Padded("C:\\DATA", 65);
  const KeyCase cases[] = {
      {"x over the last A", data, {"End", "Left", "x", "Enter"}, "C:\\DATX", 7, 13},
      {"backspace on the first cell", data, {"Backspace"}, "C:\\DATA", 7, 8},
      {"backspace pulls the rest left",
       data,
       {"Right", "Right", "Backspace", "Enter"},
       "C\\DATA",
       6,
       13},
      {"del at home", data, {"Home", "Del", "Enter"}, ":\\DATA", 6, 13},
      {"left on the first cell", data, {"Left"}, "C:\\DATA", 7, -75},
      {"insert mode", data, {"Ins", "z", "Enter"}, "ZC:\\DATA", 8, 13},
      {"alt+c clears", data, {"End", "Alt+C", "q", "Enter"}, "Q", 1, 13},
      {"alt+r redraws, cursor stays", data, {"a", "b", "Alt+R", "x", "Enter"}, "C:XDATA", 7, 13},
      {"home", data, {"End", "Home", "d", "Enter"}, "D:\\DATA", 7, 13},
      {"tab ends", data, {"Tab"}, "C:\\DATA", 7, 9},
      {"esc ends", data, {"Esc"}, "C:\\DATA", 7, 27},
      {"ctrl+a ends", data, {"Ctrl+A"}, "C:\\DATA", 7, 1},
      {"up ends", data, {"Up"}, "C:\\DATA", 7, -72},
      {"f1 ends", data, {"F1"}, "C:\\DATA", 7, -59},
      {"end in a blank field", std::string(65, ' '), {"End", "k", "Enter"}, "K", 1, 13},
      {"blank field", std::string(65, ' '), {"Enter"}, "", 0, 13},
      {"end onto a letter in the last cell", "ABCDE", {"End", "z"}, "ABCDZ", 5, 'Z'},
      {"insert into a full field loses the last", "ABCDE", {"Ins", "x", "Enter"}, "XABCD", 5, 13},
      {"right on the last cell",
       "ABCDE",
       {"Right", "Right", "Right", "Right", "Right"},
       "ABCDE",
       5,
       -77},
      {"del on the last cell", "ABCDE", {"End", "Del", "Enter"}, "ABCD", 4, 13},
      {"typing into the last cell ends", "AB", {"x", "y"}, "XY", 2, 'Y'},
      {"one cell, upper case", "C", {"d"}, "D", 1, 68},
      {"one cell, backspace", "C", {"Backspace"}, "C", 1, 8},
  };
  for (const KeyCase& c : cases) {
    SCOPED_TRACE(c.name);
    TestPc t;
    const Edited e = Edit(t, c.field, c.keys);
    EXPECT_EQ(e.text, Padded(c.text, c.field.size()));
    EXPECT_EQ(e.length, c.length);
    EXPECT_EQ(e.key, c.key);
    EXPECT_EQ(t.Text(16, 7, static_cast<int>(c.field.size())), e.text);
    for (int i = 0; i < static_cast<int>(c.field.size()); ++i)
      ASSERT_EQ(t.Attr(16, 7 + i), kDone) << "cell " << i;
    EXPECT_EQ(t.keys->remaining(), 0u);
  }
}

TEST(EditField, FreshStartDrawsUpperCaseInTheEditingAttribute) {
  TestPc t;
  std::vector<uint16_t> during;
  t.m().SetWaitHook([&] {
    during.clear();
    for (int c = 7; c <= 12; ++c) during.push_back(t.Cell(16, c));
  });
  const Edited e = Edit(t, "a:\\x ", {"Enter"});
  EXPECT_EQ(during, (std::vector<uint16_t>{0x7041, 0x703A, 0x705C, 0x7058, 0x7020, 0x0720}));
  EXPECT_EQ(e.text, "A:\\X ");
  EXPECT_EQ(e.length, 4);
}

TEST(EditField, NumericOnlyIgnoresOtherCharactersWithoutEnding) {
  struct Case {
    bool upper;
    const char* text;
  } cases[] = {{false, "1.e+-"}, {true, "1.E+-"}};
  for (const Case& c : cases) {
    TestPc t;
    const Edited e =
        Edit(t, "     ", {"a", "1", "b", ".", "e", "x", "+", "Z", "-"}, 0, true, c.upper);
    EXPECT_EQ(e.text, c.text);
    EXPECT_EQ(e.key, '-');
  }
  TestPc t;
  EXPECT_EQ(Edit(t, "  ", {"E", "7"}, 0, true, false).text, "E7");
}

TEST(EditField, ResumeContinuesOnTheScreenWhereEditingStopped) {
  TestPc t;
  Edited e = Edit(t, "C", {"d"});
  ASSERT_EQ(e.key, 68);
  e.key = kFieldResume;
  Queue(t, {"Enter"});
  EditField(t.s(), e.text, e.length, e.key, false, true, kDone, kEditing, 16, 7);
  EXPECT_EQ(e.key, 13);
  EXPECT_EQ(e.text, "D");

  TestPc u;
  const std::string data = Padded("C:\\DATA", 65);
  Edited f = Edit(u, data, {"Right", "Right", "Up"});
  ASSERT_EQ(f.key, -72);
  f.text.resize(static_cast<size_t>(f.length));  // a caller cuts the string; the screen stays
  f.key = kFieldResume;
  std::vector<uint8_t> attrs;
  u.m().SetWaitHook([&] {
    if (attrs.empty())
      for (int c = 7; c <= 71; ++c) attrs.push_back(u.Attr(16, c));
  });
  Queue(u, {"x", "Enter"});
  EditField(u.s(), f.text, f.length, f.key, false, true, kDone, kEditing, 16, 7);
  EXPECT_EQ(f.text, Padded("C:XDATA", 65));
  EXPECT_EQ(f.length, 7);
  EXPECT_EQ(attrs, std::vector<uint8_t>(65, kEditing));
}

TEST(EditField, ResumeAtAColumnIsKeptInsideTheField) {
  struct Case {
    int col;
    const char* text;
  } cases[] = {{10, "C:\\YATA"}, {1, "Y:\\DATA"}, {200, "C:\\DATA"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.col);
    TestPc t;
    const std::string data = Padded("C:\\DATA", 65);
    Edited e = Edit(t, data, {"Esc"});
    e.key = kFieldResumeAtCol;
    Queue(t, {"y", "Enter"});
    EditField(t.s(), e.text, e.length, e.key, false, true, kDone, kEditing, 16, c.col);
    std::string want = Padded(c.text, 65);
    if (c.col == 200) want[64] = 'Y';
    EXPECT_EQ(e.text, want);
    EXPECT_EQ(e.key, c.col == 200 ? 'Y' : 13);
  }
}

TEST(EditField, AltRRedrawsTheStringPassedToThisCall) {
  TestPc t;
  Edited e = Edit(t, "ABCDE", {"x", "Esc"});
  ASSERT_EQ(e.text, "XBCDE");
  e.text = "qr";  // shorter than the field: the rest is drawn blank
  e.key = kFieldResume;
  Queue(t, {"z", "Alt+R", "Enter"});
  EditField(t.s(), e.text, e.length, e.key, false, true, kDone, kEditing, 16, 7);
  EXPECT_EQ(e.text, "QR   ");
  EXPECT_EQ(e.length, 2);
}

TEST(EditField, CursorShapesFollowTheModeAndTheAdapter) {
  struct Case {
    pc::Adapter adapter;
    uint16_t start_shape;
    uint16_t overwrite, insert;
  } cases[] = {{pc::Adapter::kVga, 0x0D0E, 0x0607, 0x0307},
               {pc::Adapter::kMda, 0x0B0C, 0x0C0D, 0x060D},
               {pc::Adapter::kHercules, 0x0B0C, 0x0C0D, 0x060D}};
  for (const Case& c : cases) {
    TestPc t(c.adapter);
    pc::Regs r;
    r.set_ah(0x01);
    r.cx = c.start_shape;
    t.m().Int(0x10, r);
    std::vector<uint16_t> shapes;
    t.m().SetWaitHook([&] { shapes.push_back(t.m().video().CursorShape()); });
    Edit(t, "ABC", {"x", "Ins", "y", "Enter"});
    EXPECT_EQ(shapes, (std::vector<uint16_t>{c.overwrite, c.overwrite, c.insert, c.insert}));
    EXPECT_EQ(t.m().video().CursorShape(), c.start_shape);
  }
}

TEST(EditField, ATallCursorStartsInInsertMode) {
  TestPc t;
  pc::Regs r;
  r.set_ah(0x01);
  r.cx = 0x0307;  // 4 lines between start and end
  t.m().Int(0x10, r);
  EXPECT_EQ(Edit(t, "ABC", {"x", "Enter"}).text, "XAB");
}

TEST(EditField, EmptyTextReturnsAtOnce) {
  TestPc t;
  Edited e = Edit(t, "", {}, 0);
  EXPECT_EQ(e.length, -1);
  EXPECT_EQ(e.key, 0);
  e = Edit(t, "ABC", {}, 0, false, true, 30, 7);  // a row below the screen
  EXPECT_EQ(e.key, 0);
  EXPECT_EQ(t.m().keyboard().waits(), 0u);
}

TEST(EditField, TakesATypedAheadKeyAtOnce) {
  TestPc t;
  t.keys->Ahead(harness::KeyNamed("Enter"));
  const Edited e = Edit(t, "AB", {});
  EXPECT_EQ(e.key, 13);
  EXPECT_EQ(t.m().keyboard().waits(), 0u);
}

TEST(EditField, OnACgaEveryFieldTransferIsSynchronised) {
  TestPc t(pc::Adapter::kCga);
  MonitorType(t.s());
  t.m().video().ResetRetraceStats();
  Edit(t, Padded("C:\\DATA", 20),
       {"Ins", "x", "Del", "End", "Backspace", "Alt+C", "Alt+R", "Enter"});
  const auto& st = t.m().video().retrace_stats();
  EXPECT_GT(st.transfers, 100u);
  EXPECT_EQ(st.synchronised, st.transfers);
  EXPECT_TRUE(t.m().interrupts_enabled());
}

}  // namespace
}  // namespace ui
