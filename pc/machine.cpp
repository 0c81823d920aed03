#include "pc/machine.h"

#include <chrono>
#include <thread>

#include "pc/bda.h"

namespace pc {

namespace {
constexpr uint16_t kBiosSeg = 0xF000;
constexpr uint16_t kIretStub = 0xFF53;  // where PC BIOSes keep a bare IRET for unused vectors
}  // namespace

Machine::Machine(MachineConfig config, ProgramRegistry registry)
    : config_(config),
      registry_(std::move(registry)),
      clock_(config.real_time_clock),
      speaker_(clock_, log_, [this](uint64_t us) { Wait(us); }),
      video_(memory_, speaker_, interrupt_flag_, config.adapter),
      keyboard_(memory_, [this] { OnWaitForKey(); }) {
  memory_.SetVideoObserver(&video_);
  InstallBios();
}

Machine::~Machine() {
  memory_.SetVideoObserver(nullptr);
}

void Machine::InstallBios() {
  for (int v = 0; v < 256; ++v)
    memory_.Poke32(static_cast<uint32_t>(v) * 4, (uint32_t{kBiosSeg} << 16) | kIretStub);
  handlers_[(uint32_t{kBiosSeg} << 16) | kIretStub] = {[](Regs&) {}, 0, "IRET"};

  auto bios = [this](uint8_t vec, std::string name, Handler h) {
    FarPtr at = RegisterHandler(std::move(h), 0, std::move(name));
    SetVector(vec, at);
  };
  bios(0x10, "BIOS video", [this](Regs& r) { video_.Int10(r); });
  bios(0x11, "BIOS equipment",
       [this](Regs& r) { r.ax = memory_.Peek16(bda::kBase + bda::kEquipment); });
  bios(0x12, "BIOS memory size",
       [this](Regs& r) { r.ax = memory_.Peek16(bda::kBase + bda::kMemoryKb); });
  bios(0x15, "BIOS system services", [this](Regs& r) { Int15(r); });
  bios(0x16, "BIOS keyboard", [this](Regs& r) { keyboard_.Int16(r); });
  bios(0x1A, "BIOS clock", [this](Regs& r) {
    if (r.ah() == 0) {
      uint32_t t = clock_.TicksSinceMidnight();
      r.cx = static_cast<uint16_t>(t >> 16);
      r.dx = static_cast<uint16_t>(t);
      r.set_al(0);
    }
  });

  memory_.Poke16(bda::kBase + bda::kMemoryKb, std::min<uint16_t>(config_.memory_kb, 640));
  memory_.Poke16(bda::kBase + bda::kEquipment, 0x0021);  // a floppy drive, video bits set below
  memory_.Poke32(bda::kBase + bda::kTimerTicks, clock_.TicksSinceMidnight());
  video_.Reset();
  keyboard_.Reset();
}

void Machine::Int(uint8_t n, Regs& r) {
  if (activity_hook_) activity_hook_();
  CallFar(GetVector(n), r);
}

void Machine::CallFar(FarPtr addr, Regs& r) {
  auto it = handlers_.find(addr.AsDword());
  if (it == handlers_.end()) return;  // nothing there: behaves as a bare IRET
  // Copy: the handler may register or drop handlers while it runs.
  Handler fn = it->second.fn;
  fn(r);
}

FarPtr Machine::GetVector(uint8_t n) const {
  return FarPtr::FromDword(memory_.Peek32(uint32_t{n} * 4));
}

void Machine::SetVector(uint8_t n, FarPtr addr) {
  memory_.Poke32(uint32_t{n} * 4, addr.AsDword());
}

FarPtr Machine::RegisterHandler(Handler h, uint16_t owner_psp, std::string name) {
  FarPtr at;
  if (owner_psp == 0) {
    at = {kBiosSeg, static_cast<uint16_t>(0xE000 + next_bios_slot_)};
    next_bios_slot_ = static_cast<uint16_t>(next_bios_slot_ + 4);
  } else {
    // Inside the program's load image, which starts 10h paragraphs after its PSP.
    uint16_t& slot = next_program_slot_[owner_psp];
    at = {static_cast<uint16_t>(owner_psp + 0x10), slot};
    slot = static_cast<uint16_t>(slot + 4);
  }
  handlers_[at.AsDword()] = {std::move(h), owner_psp, std::move(name)};
  return at;
}

void Machine::SetSystemVector(uint8_t n, FarPtr at, Handler h, std::string name) {
  handlers_[at.AsDword()] = {std::move(h), 0, std::move(name)};
  SetVector(n, at);
}

std::optional<uint16_t> Machine::HandlerOwner(FarPtr addr) const {
  auto it = handlers_.find(addr.AsDword());
  if (it == handlers_.end() || it->second.owner == 0) return std::nullopt;
  return it->second.owner;
}

std::string Machine::HandlerName(FarPtr addr) const {
  auto it = handlers_.find(addr.AsDword());
  return it == handlers_.end() ? std::string() : it->second.name;
}

void Machine::DropHandlersOf(uint16_t psp) {
  std::erase_if(handlers_, [psp](const auto& kv) { return kv.second.owner == psp; });
  next_program_slot_.erase(psp);
}

uint8_t Machine::In(uint16_t port) {
  switch (port) {
    case 0x3BA:
    case 0x3DA:
      return video_.ReadStatusPort(port);
    case 0x42:
    case 0x61:
      return speaker_.ReadPort(port);
    default:
      return 0xFF;
  }
}

void Machine::Out(uint16_t port, uint8_t v) {
  switch (port) {
    case 0x42:
    case 0x43:
    case 0x61:
      speaker_.WritePort(port, v);
      break;
    default:
      break;
  }
}

void Machine::Wait(uint64_t us) {
  // On the terminal a wait takes its real time, so tunes and pauses sound as on a PC.
  if (config_.real_time_clock) {
    if (real_time_wait_) {
      real_time_wait_(us);
    } else {
      std::this_thread::sleep_for(std::chrono::microseconds(us));
    }
  }
  clock_.Advance(us);
  memory_.Poke32(bda::kBase + bda::kTimerTicks, clock_.TicksSinceMidnight());
}

void Machine::Int15(Regs& r) {
  if (r.ah() == 0x86) {
    // Wait CX:DX microseconds.
    Wait((uint64_t{r.cx} << 16) | r.dx);
    r.set_carry(false);
    return;
  }
  r.set_ah(0x86);  // function not supported
  r.set_carry(true);
}

}  // namespace pc
