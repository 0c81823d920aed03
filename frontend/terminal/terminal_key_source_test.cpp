#include "frontend/terminal/terminal_key_source.h"

#include <gtest/gtest.h>

#include <csignal>
#include <deque>
#include <string_view>

#include "harness/test_pc.h"

namespace frontend {
namespace {

// A terminal that plays back input and records what was shown. Waiting costs the time asked for
// on a clock of its own, so timeouts pass without sleeping.
class ScriptedTerminal : public TerminalIo {
 public:
  void Type(std::string_view bytes) {
    for (char c : bytes) input.push_back({InputEvent::Kind::kByte, static_cast<uint8_t>(c)});
  }
  InputEvent Read(int timeout_ms) override {
    if (!input.empty()) {
      InputEvent e = input.front();
      input.pop_front();
      if (e.kind == InputEvent::Kind::kNone) now_ms += timeout_ms;  // a pause in the typing
      return e;
    }
    now_ms += timeout_ms;
    if (++idle_reads > 1000) throw std::runtime_error("the test waits for input it never gets");
    return {};
  }
  void Show(const ScreenModel& screen, const CellBox* box) override {
    ++shows;
    last_screen = screen;
    box_text.clear();
    if (box) {
      for (const Cell& c : box->cells) box_text += static_cast<char>(c.ch);
    }
  }
  bool Fits() const override { return fits; }
  void Bell() override { ++bells; }

  std::deque<InputEvent> input;
  int64_t now_ms = 1000;
  int idle_reads = 0;
  int shows = 0;
  int bells = 0;
  bool fits = true;
  ScreenModel last_screen;
  std::string box_text;  // the last box shown, its characters row after row
};

class TerminalKeySourceTest : public ::testing::Test {
 protected:
  TerminalKeySourceTest() : machine_(builder_.Build()) {}

  TerminalKeySource& Source(TerminalSetup setup = {}) {
    if (setup.floppies.empty()) setup.floppies = {{'A', "/media/first"}};
    if (setup.media.empty())
      setup.media = {
          {"First disk", "/media/first"}, {"Second disk", "/media/second"}, {"No disk", ""}};
    setup.now_ms = [this] { return term_.now_ms; };
    source_ = std::make_unique<TerminalKeySource>(term_, *machine_, std::move(setup));
    return *source_;
  }
  uint16_t Wait() { return source_->WaitForKey(machine_->keyboard()); }
  // The keys in the BIOS buffer, read with INT 16h 01h/00h as a program would.
  std::vector<uint16_t> Buffered() {
    std::vector<uint16_t> keys;
    while (machine_->keyboard().buffered() > 0) {
      pc::Regs r;
      r.ax = 0;
      machine_->keyboard().Int16(r);
      keys.push_back(r.ax);
    }
    return keys;
  }

  harness::PcBuilder builder_;
  std::unique_ptr<pc::Machine> machine_;
  ScriptedTerminal term_;
  std::unique_ptr<TerminalKeySource> source_;
};

TEST_F(TerminalKeySourceTest, WaitingShowsTheScreenAndTakesTheFirstKeyTheRestAreTypedAhead) {
  Source();
  term_.Type("ab\x1b[A");
  EXPECT_EQ(Wait(), 0x1E61);
  EXPECT_GE(term_.shows, 1);
  EXPECT_EQ(Buffered(), (std::vector<uint16_t>{0x3062, 0x4800}));
}

TEST_F(TerminalKeySourceTest, EscAloneArrivesAfterTheShortTimeoutAndStartsNoSequence) {
  Source();
  term_.Type("\x1b");
  int64_t before = term_.now_ms;
  EXPECT_EQ(Wait(), 0x011B);
  EXPECT_LE(term_.now_ms - before, 2 * KeyDecoder::kEscapeTimeoutMs);
  term_.Type("\x1b[B");
  EXPECT_EQ(Wait(), 0x5000);
}

TEST_F(TerminalKeySourceTest, WhileTheProgramWorksKeysGoToTheBufferAndTheScreenIsRedrawnThrottled) {
  Source();
  auto interrupts = [&] {
    for (int i = 0; i < TerminalKeySource::kActivityCallsPerClockCheck; ++i) source_->OnActivity();
  };
  interrupts();
  int shows = term_.shows;
  term_.Type("x");
  interrupts();  // too soon: nothing read, nothing drawn
  EXPECT_EQ(term_.shows, shows);
  EXPECT_EQ(machine_->keyboard().buffered(), 0);
  term_.now_ms += TerminalKeySource::kRedrawIntervalMs;
  interrupts();
  EXPECT_EQ(term_.shows, shows + 1);
  EXPECT_EQ(Buffered(), (std::vector<uint16_t>{0x2D78}));

  term_.Type("y");  // a program that looks at the keyboard gets keys at once
  source_->Poll(machine_->keyboard());
  EXPECT_EQ(Buffered(), (std::vector<uint16_t>{0x1579}));
}

TEST_F(TerminalKeySourceTest, AFullBufferDropsTheKeyWithTheBell) {
  Source();
  term_.Type(std::string(16, 'k'));
  source_->Poll(machine_->keyboard());
  EXPECT_EQ(machine_->keyboard().buffered(), 15);
  EXPECT_EQ(term_.bells, 1);
}

TEST_F(TerminalKeySourceTest, KeysTypedWhileTheTerminalIsTooSmallAreIgnored) {
  Source();
  term_.fits = false;
  term_.Type("zz");
  source_->Poll(machine_->keyboard());
  EXPECT_EQ(machine_->keyboard().buffered(), 0);
  term_.fits = true;
  term_.input.push_back({InputEvent::Kind::kResize, 0});
  term_.Type("q");
  int shows = term_.shows;
  EXPECT_EQ(Wait(), 0x1071);
  EXPECT_GE(term_.shows, shows + 2);  // on waiting, and again on the resize
}

TEST_F(TerminalKeySourceTest, F12ChangesTheDiskAndTheProgramGoesOn) {
  std::vector<std::pair<char, std::string>> changes;
  TerminalSetup setup;
  setup.change_medium = [&](char drive, const std::string& path) {
    changes.push_back({drive, path});
    return std::string();
  };
  Source(std::move(setup));
  term_.Type("\x1b[24~");
  term_.Type("2");
  term_.Type("x");
  EXPECT_EQ(Wait(), 0x2D78);
  EXPECT_EQ(changes, (std::vector<std::pair<char, std::string>>{{'A', "/media/second"}}));
  EXPECT_TRUE(term_.box_text.empty());  // the menu is gone from the last picture

  // The menu opens on what is in the drive now; Down and Enter empty the drive.
  term_.Type("\x1b[24~");
  term_.Type("\x1b[B\r");
  term_.Type("y");
  EXPECT_EQ(Wait(), 0x1579);
  EXPECT_EQ(changes.back(), (std::pair<char, std::string>{'A', ""}));
}

TEST_F(TerminalKeySourceTest, AFailedChangeIsShownInTheMenuWhichStaysOpen) {
  TerminalSetup setup;
  setup.change_medium = [](char, const std::string&) { return std::string("drive A: is busy"); };
  Source(std::move(setup));
  term_.Type("\x1b[24~1");
  term_.input.push_back({});  // a pause: the menu is drawn with the message
  term_.Type("\x1b");
  term_.input.push_back({});
  term_.Type("n");
  int shows_before = term_.shows;
  EXPECT_EQ(Wait(), 0x316E);
  EXPECT_GT(term_.shows, shows_before);
  EXPECT_TRUE(term_.box_text.empty());
}

TEST_F(TerminalKeySourceTest, MenuShowsTheMediaAndTheMessage) {
  TerminalSetup setup;
  setup.change_medium = [](char, const std::string&) { return std::string("drive A: is busy"); };
  Source(std::move(setup));
  term_.Type("\x1b[24~1");
  // Stop while the menu is open: the picture on show is the menu with the message.
  term_.input.push_back({InputEvent::Kind::kSignal, SIGTERM});
  EXPECT_THROW(Wait(), RunQuit);
  EXPECT_NE(term_.box_text.find("1  First disk  (in the drive)"), std::string::npos);
  EXPECT_NE(term_.box_text.find("2  Second disk"), std::string::npos);
  EXPECT_NE(term_.box_text.find("drive A: is busy"), std::string::npos);
  EXPECT_NE(term_.box_text.find("Q  End the run"), std::string::npos);
}

TEST_F(TerminalKeySourceTest, QuitFromTheMenuAndStopSignalsEndTheRun) {
  Source();
  term_.Type("\x1b[24~q");
  try {
    Wait();
    FAIL() << "the run went on";
  } catch (const RunQuit& q) {
    EXPECT_EQ(q.reason, "ended from the F12 menu");
  }

  term_.input.push_back({InputEvent::Kind::kSignal, SIGTERM});
  try {
    source_->Poll(machine_->keyboard());  // a busy program notices too
    FAIL() << "the run went on";
  } catch (const RunQuit& q) {
    EXPECT_EQ(q.reason, "stopped by SIGTERM");
  }
}

TEST_F(TerminalKeySourceTest, TheBellRingsOncePerTuneUnlessQuiet) {
  Source();
  auto tone = [&](uint64_t duration_us) {
    machine_->Wait(duration_us);
    source_->OnTone({880, duration_us});
  };
  tone(19600);
  tone(19600);  // the error tune's second note follows at once
  EXPECT_EQ(term_.bells, 1);
  machine_->Wait(TuneBell::kTuneGapUs + 1);
  tone(19600);
  EXPECT_EQ(term_.bells, 2);
  term_.Type("k");
  Wait();
  tone(19600);  // after a key the same tune is a new one
  EXPECT_EQ(term_.bells, 3);

  TerminalSetup quiet;
  quiet.quiet = true;
  Source(std::move(quiet));
  tone(19600);
  EXPECT_EQ(term_.bells, 3);
}

}  // namespace
}  // namespace frontend
