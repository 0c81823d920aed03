// The terminal front end's cost on the PC's hot path: every software interrupt calls the activity
// hook, which must cost next to nothing unless a redraw is due.

#include <benchmark/benchmark.h>

#include <memory>

#include "frontend/terminal/terminal_key_decoder.h"
#include "frontend/terminal/terminal_key_source.h"
#include "pc/machine.h"

namespace {

// A terminal with no input that draws nothing.
class NullTerminal : public frontend::TerminalIo {
 public:
  frontend::InputEvent Read(int) override { return {}; }
  void Show(const frontend::ScreenModel&, const frontend::CellBox*) override {}
  bool Fits() const override { return true; }
  void Bell() override {}
};

// INT 1Ah function 00h, the cheapest BIOS call: the interrupt dispatch alone.
void ReadTicks(pc::Machine& m) {
  pc::Regs r;
  r.ax = 0;
  m.Int(0x1A, r);
  benchmark::DoNotOptimize(r.dx);
}

void BM_InterruptWithoutHook(benchmark::State& state) {
  pc::Machine m({}, {});
  for (auto _ : state) ReadTicks(m);
}
BENCHMARK(BM_InterruptWithoutHook);

// The hook as the terminal installs it, on the steady clock, between redraws.
void BM_InterruptWithTerminalHook(benchmark::State& state) {
  pc::Machine m({}, {});
  NullTerminal terminal;
  frontend::TerminalKeySource source(terminal, m, {});
  m.SetActivityHook([&source] { source.OnActivity(); });
  for (auto _ : state) ReadTicks(m);
}
BENCHMARK(BM_InterruptWithTerminalHook);

// Decoding typed input: a mix of text and cursor-key sequences.
void BM_DecodeKeys(benchmark::State& state) {
  constexpr std::string_view kInput = "hello\x1b[A\x1b[1;5D\x1bOP\x1b[15~x\r";
  std::vector<frontend::TerminalKey> keys;
  for (auto _ : state) {
    frontend::KeyDecoder decoder;
    keys.clear();
    for (char c : kInput) decoder.Feed(static_cast<uint8_t>(c), keys);
    benchmark::DoNotOptimize(keys.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kInput.size()));
}
BENCHMARK(BM_DecodeKeys);

}  // namespace
