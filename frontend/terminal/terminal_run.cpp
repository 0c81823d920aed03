#include "frontend/terminal/terminal_run.h"

#include "pc/machine.h"

namespace frontend {

TerminalRun::TerminalRun(pc::Machine& machine, std::unique_ptr<CursesTerminal> terminal)
    : machine_(machine), terminal_(std::move(terminal)) {}

std::unique_ptr<TerminalRun> TerminalRun::Start(pc::Machine& machine, TerminalSetup setup,
                                                std::string& error) {
  auto terminal = CursesTerminal::Open(error);
  if (!terminal) return nullptr;
  std::unique_ptr<TerminalRun> run(new TerminalRun(machine, std::move(terminal)));
  run->source_ = std::make_shared<TerminalKeySource>(*run->terminal_, machine, std::move(setup));
  TerminalKeySource* source = run->source_.get();
  machine.keyboard().SetSource(run->source_);
  machine.SetActivityHook([source] { source->OnActivity(); });
  machine.speaker().SetToneSink([source](const pc::Tone& tone) { source->OnTone(tone); });
  source->ShowScreen();  // the screen as it is before the program starts
  return run;
}

TerminalRun::~TerminalRun() {
  machine_.SetActivityHook(nullptr);
  machine_.speaker().SetToneSink(nullptr);
  machine_.keyboard().SetSource(nullptr);
  terminal_->Close(nullptr);
}

void TerminalRun::Finish() {
  source_->ShowScreen();
  ScreenModel last = CaptureScreen(machine_);
  terminal_->Close(&last);
}

}  // namespace frontend
