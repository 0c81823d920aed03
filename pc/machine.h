#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "pc/clock.h"
#include "pc/events.h"
#include "pc/interrupt_flag.h"
#include "pc/keyboard.h"
#include "pc/memory.h"
#include "pc/programs.h"
#include "pc/regs.h"
#include "pc/speaker.h"
#include "pc/video.h"

namespace pc {

// A handler reached through a far address: the BIOS, DOS, or a program's interrupt handler.
using Handler = std::function<void(Regs&)>;

// The operating system booted on a machine (DOS: BootDos). The machine owns it and ends it
// before its own parts.
class BootedSystem {
 public:
  virtual ~BootedSystem() = default;
};

struct MachineConfig {
  Adapter adapter = Adapter::kVga;
  uint8_t dos_major = 3;
  uint8_t dos_minor = 30;
  uint16_t memory_kb = 640;
  bool real_time_clock = false;
};

// The emulated IBM PC: memory, vectors, the BIOS, the speaker and the clock; the system booted on
// it (DOS) is attached by whoever boots it.
//
// Interrupts are dispatched through the vector table in memory: Int(n) reads the far address at
// 0000:4n and calls the handler registered at that address. Handlers of the BIOS and DOS live at
// fixed addresses in ROM and in DOS's own segment; a program's handlers get addresses inside its
// own memory block, so that a vector still pointing at one after the program ended can be found.
class Machine {
 public:
  Machine(MachineConfig config, ProgramRegistry registry);
  ~Machine();
  Machine(const Machine&) = delete;
  Machine& operator=(const Machine&) = delete;

  const MachineConfig& config() const { return config_; }
  Memory& memory() { return memory_; }
  const Memory& memory() const { return memory_; }
  Clock& clock() { return clock_; }
  EventLog& log() { return log_; }
  VideoBios& video() { return video_; }
  const VideoBios& video() const { return video_; }
  KeyboardBios& keyboard() { return keyboard_; }
  Speaker& speaker() { return speaker_; }
  // The system booted on this machine, null before one is.
  BootedSystem* booted_system() { return system_.get(); }
  void AttachSystem(std::unique_ptr<BootedSystem> system) { system_ = std::move(system); }
  const ProgramRegistry& programs() const { return registry_; }

  // Software interrupt n through the vector table.
  void Int(uint8_t n, Regs& r);
  // A far call (or a chained interrupt) to the handler at addr. An address with no handler acts
  // as a bare IRET.
  void CallFar(FarPtr addr, Regs& r);

  FarPtr GetVector(uint8_t n) const;
  void SetVector(uint8_t n, FarPtr addr);

  // Gives a handler a far address. owner_psp 0 means the BIOS.
  FarPtr RegisterHandler(Handler h, uint16_t owner_psp, std::string name);
  // Puts a handler of the booted system at an address of its own and points vector n at it.
  void SetSystemVector(uint8_t n, FarPtr at, Handler h, std::string name);
  // The program whose handler lies at addr, if any.
  std::optional<uint16_t> HandlerOwner(FarPtr addr) const;
  std::string HandlerName(FarPtr addr) const;
  void DropHandlersOf(uint16_t psp);

  // Port I/O.
  uint8_t In(uint16_t port);
  void Out(uint16_t port, uint8_t v);

  // CLI and STI.
  void Cli() {
    interrupt_flag_.enabled = false;
    ++interrupt_flag_.cli_count;
  }
  void Sti() {
    interrupt_flag_.enabled = true;
    ++interrupt_flag_.sti_count;
  }
  bool interrupts_enabled() const { return interrupt_flag_.enabled; }
  uint64_t cli_count() const { return interrupt_flag_.cli_count; }
  uint64_t sti_count() const { return interrupt_flag_.sti_count; }

  // Lets time pass on the machine's clock (the BIOS wait service, the speaker's tones). With a
  // real-time clock the wait also takes its time on the host: the thread sleeps, unless a front
  // end that must not block (a web page) lets the time pass its own way.
  void Wait(uint64_t us);
  void SetRealTimeWait(std::function<void(uint64_t us)> wait) { real_time_wait_ = std::move(wait); }

  // Called by the keyboard BIOS each time a program has to wait for a key.
  void SetWaitHook(std::function<void()> hook) { wait_hook_ = std::move(hook); }
  void OnWaitForKey() {
    if (wait_hook_) wait_hook_();
  }

  // Called at every software interrupt, so that a front end can follow a program that works
  // without waiting for keys (redraw its screen, take keys typed meanwhile). Runs on the hot path:
  // the hook must be cheap when it has nothing to do.
  void SetActivityHook(std::function<void()> hook) { activity_hook_ = std::move(hook); }

 private:
  void InstallBios();
  void Int15(Regs& r);

  MachineConfig config_;
  ProgramRegistry registry_;
  Memory memory_;
  Clock clock_;
  EventLog log_;
  InterruptFlag interrupt_flag_;
  Speaker speaker_;
  VideoBios video_;
  KeyboardBios keyboard_;
  std::unique_ptr<BootedSystem> system_;

  struct HandlerEntry {
    Handler fn;
    uint16_t owner;
    std::string name;
  };
  std::map<uint32_t, HandlerEntry> handlers_;  // by FarPtr::AsDword()
  std::map<uint16_t, uint16_t> next_program_slot_;
  uint16_t next_bios_slot_ = 0;

  std::function<void()> wait_hook_;
  std::function<void()> activity_hook_;
  std::function<void(uint64_t us)> real_time_wait_;
};

}  // namespace pc
