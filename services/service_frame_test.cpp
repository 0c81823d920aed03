/*
 * Tests the service frame on a PC whose INT 21h is filtered, so that function 36h raises chosen
 * critical errors before it answers. A test fills pending, calls Faulty inside or outside a
 * service, and then looks at the error number, the flag, the number of exit-path entries and the
 * restored INT 24h vector. This needs no real drive fault, and several errors can hit a single
 * call.
 */
#include "services/service_frame.h"

#include <gtest/gtest.h>

#include <vector>

#include "harness/test_pc.h"
#include "services/error_state.h"

namespace services {
namespace {

using harness::Dos;

// A PC whose DOS raises the critical errors in `pending` during the next call of function 36h,
// one after the other, before it answers; the other functions go to DOS as they are. The
// critical-error handler before any service answers fail.
struct FaultyPc {
  explicit FaultyPc(uint8_t dos_major = 3) {
    builder.config.dos_major = dos_major;
    machine = builder.Build();
    // Taken before the vector is replaced below; read later, it would be the filter itself, and
    // passing a call on would never end.
    pc::FarPtr dos21 = machine->GetVector(0x21);
    pc::FarPtr filter = machine->RegisterHandler(
        [this, dos21](pc::Regs& r) {
          if (r.ah() != 0x36) return machine->CallFar(dos21, r);
          ++faulty_calls;
          std::vector<pc::CriticalError> errors;
          // Empties pending before anything is raised, so each error comes up once and the next
          // call of 36h succeeds unless a test fills the list again.
          errors.swap(pending);
          for (const auto& e : errors)
            answers.push_back(pc::KernelOf(*machine).RaiseCriticalError(e));
          // A recognizable result, by which a test sees that DOS's registers come back through
          // CallDos.
          r.ax = 4;
        },
        0, "test filter");
    machine->SetVector(0x21, filter);
    // Answers 3 (fail), unlike the service's own handler, which answers ignore; the answers thus
    // show which of the two was asked.
    previous_int24 = machine->RegisterHandler([](pc::Regs& r) { r.set_al(3); }, 0, "previous");
    machine->SetVector(0x24, previous_int24);
    s = std::make_unique<Services>(*machine, pc::KernelOf(*machine).current_psp());
  }

  pc::Regs Faulty() {
    pc::Regs r{.ax = 0x3600};
    CallDos(*s, r);
    return r;
  }

  harness::PcBuilder builder;
  std::unique_ptr<pc::Machine> machine;
  std::unique_ptr<Services> s;
  std::vector<pc::CriticalError> pending;
  std::vector<pc::CriticalAnswer> answers;
  int faulty_calls = 0;
  pc::FarPtr previous_int24;
};

pc::CriticalError Error(uint8_t code, uint16_t extended = 0) {
  pc::CriticalError e;
  e.drive = 0;
  e.code = code;
  // Permits the answer ignore, which the service's handler gives.
  e.allow_ignore = true;
  e.extended = extended;
  return e;
}

struct FrameTest : ::testing::Test {
  // Must stay before s, which is bound to an object inside p.
  FaultyPc p;
  Services& s = *p.s;
};

TEST(Frame, CriticalErrorStoresItsNumberAndResumesAtTheExitPath) {
  struct Case {
    const char* what;
    std::vector<pc::CriticalError> errors;
    uint8_t dos_major;
    uint16_t expected;
  } cases[] = {
      {"write-protected", {Error(0)}, 3, 70},
      {"not ready", {Error(2)}, 3, 71},
      {"unknown media", {Error(7)}, 3, 72},
      {"general failure", {Error(12)}, 3, 57},
      {"code above 12", {Error(15)}, 3, 127},
      {"sharing violation", {Error(12, 32)}, 3, 86},
      {"lock violation", {Error(12, 33)}, 3, 85},
      {"DOS 2 has no extended error", {Error(12, 32)}, 2, 57},
      {"the last of two stays", {Error(2), Error(0)}, 3, 70},
  };
  // For the case with two errors both come during one call: the handler stores 71, then overwrites
  // it with 70, and CallDos throws once, so there is a single exit.
  for (const auto& c : cases) {
    FaultyPc p(c.dos_major);
    p.pending = c.errors;
    bool continued = false;
    int exits = 0;
    pc::FarPtr during;
    RunService(
        *p.s,
        [&] {
          pc::Regs v = Dos(*p.machine, {.ax = 0x3524});
          during = {v.es, v.bx};
          p.Faulty();
          // Not reached when CallDos throws; the flag proves that the body was left at the failing
          // call.
          continued = true;
        },
        [&] { ++exits; });
    EXPECT_EQ(p.s->service_error, c.expected) << c.what;
    EXPECT_FALSE(continued) << c.what;
    EXPECT_EQ(exits, 1) << c.what;
    EXPECT_FALSE(p.s->critical_error) << c.what;
    EXPECT_EQ(p.machine->HandlerName(during), "QVCOPY critical-error handler") << c.what;
    EXPECT_EQ(p.machine->GetVector(0x24), p.previous_int24) << c.what;
    EXPECT_EQ(p.answers.size(), c.errors.size()) << c.what;
    for (auto a : p.answers) EXPECT_EQ(a, pc::CriticalAnswer::kIgnore) << c.what;
    EXPECT_EQ(pc::KernelOf(*p.machine).transcript(), "") << c.what;
  }
}

TEST_F(FrameTest, ServiceEnterClearsTheStateAndReadsTheVersion) {
  s.service_error = 71;
  s.critical_error = true;
  RunService(s, [&] {
    EXPECT_EQ(s.service_error, 0);
    EXPECT_FALSE(s.critical_error);
    EXPECT_EQ(s.dos_major, 3);
    // A call without a critical error returns DOS's registers.
    EXPECT_EQ(p.Faulty().ax, 4);
  });
  EXPECT_EQ(p.machine->GetVector(0x24), p.previous_int24);
}

TEST_F(FrameTest, CriticalErrorsInTheExitPathEnterItAgainWithoutRepeatingAStep) {
  // Three steps, each marked done before its DOS call, the first two meeting a critical error.
  int entries = 0;
  std::vector<int> calls;
  bool done[3] = {false, false, false};
  RunService(
      s,
      [&] {
        p.pending = {Error(2)};
        p.Faulty();
      },
      [&] {
        ++entries;
        // The first entry breaks off in step 0 and the second in step 1; the third completes step
        // 2. That makes 3 entries and, with the body's own call, 4 calls of 36h. The numbers
        // stored are 71, 70 and finally 57.
        for (int step = 0; step < 3; ++step) {
          if (done[step]) continue;
          // Set before the call, because Faulty may throw; set afterwards, step 0 would run twice.
          done[step] = true;
          calls.push_back(step);
          if (step < 2) p.pending = {Error(step == 0 ? 0 : 12)};
          p.Faulty();
        }
      });
  EXPECT_EQ(entries, 3);
  EXPECT_EQ(calls, (std::vector<int>{0, 1, 2}));
  EXPECT_EQ(p.faulty_calls, 4);
  EXPECT_EQ(s.service_error, 57);  // the last critical error's number
  EXPECT_EQ(p.machine->GetVector(0x24), p.previous_int24);
}

TEST_F(FrameTest, OutsideAServiceAFlaggedCallReturnsCarry) {
  // Sets the flag by hand, as if a handler had run. No service is active, so CallDos has no exit
  // path to go to and reports by carry instead.
  s.critical_error = true;
  pc::Regs r = p.Faulty();
  EXPECT_TRUE(r.carry());
  EXPECT_FALSE(s.critical_error);
}

TEST(ToAsciiz, NamesOf1To64CharactersGetANul) {
  // One byte more than the longest name needs with its NUL; the 0xEE there must survive. After the
  // refused names, buffer[0] shows that nothing was copied.
  uint8_t buffer[66];
  std::fill(std::begin(buffer), std::end(buffer), 0xEE);
  EXPECT_EQ(ToAsciiz(std::string(64, 'A'), buffer), 0);
  EXPECT_EQ(buffer[63], 'A');
  EXPECT_EQ(buffer[64], 0);
  EXPECT_EQ(buffer[65], 0xEE);
  std::fill(std::begin(buffer), std::end(buffer), 0xEE);
  EXPECT_EQ(ToAsciiz(std::string(65, 'A'), buffer), 19);
  EXPECT_EQ(ToAsciiz("", buffer), 19);
  EXPECT_EQ(buffer[0], 0xEE);
  EXPECT_EQ(ToAsciiz("C", buffer), 0);
  EXPECT_EQ(buffer[1], 0);
}

}  // namespace
}  // namespace services
