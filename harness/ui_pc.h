#pragma once

// Test support for ui/: a PC with a keyboard queue and one Screen on it. Header-only, for the
// test binary.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "harness/test_pc.h"
#include "pc/bios_keys.h"
#include "pc/keyboard.h"
#include "pc/machine.h"
#include "ui/screen_state.h"

namespace harness {

inline uint16_t KeyNamed(std::string_view name) {
  return pc::KeyForName(name).value();
}
inline uint16_t KeyChar(char c) {
  return pc::KeyForChar(static_cast<uint8_t>(c)).value();
}

struct TestPc {
  explicit TestPc(pc::Adapter adapter = pc::Adapter::kVga) {
    builder.config.adapter = adapter;
    machine = builder.Build();
    keys = std::make_shared<pc::QueueKeySource>();
    machine->keyboard().SetSource(keys);
    screen = std::make_unique<ui::Screen>(*machine);
  }

  pc::Machine& m() { return *machine; }
  ui::Screen& s() { return *screen; }

  // Queues keys: single characters of `text` as typed.
  void Type(std::string_view text) {
    for (char c : text) keys->Key(KeyChar(c));
  }
  void Press(std::string_view name) { keys->Key(KeyNamed(name)); }

  // The cell word (attribute high byte) at (row, col) counted from 1, on a page.
  uint16_t Cell(int row, int col, int page = 0) const {
    const uint32_t base = machine->video().PageBase(static_cast<uint8_t>(page));
    return machine->memory().Peek16(base + static_cast<uint32_t>(((row - 1) * 80 + col - 1) * 2));
  }
  uint8_t Char(int row, int col, int page = 0) const {
    return static_cast<uint8_t>(Cell(row, col, page));
  }
  uint8_t Attr(int row, int col, int page = 0) const {
    return static_cast<uint8_t>(Cell(row, col, page) >> 8);
  }
  // count characters of a row from col.
  std::string Text(int row, int col, int count, int page = 0) const {
    std::string t;
    for (int i = 0; i < count; ++i) t.push_back(static_cast<char>(Char(row, col + i, page)));
    return t;
  }

  // Every cell of a page, unobserved.
  std::vector<uint16_t> Page(int page = 0) const {
    std::vector<uint16_t> cells;
    for (int r = 1; r <= 25; ++r)
      for (int c = 1; c <= 80; ++c) cells.push_back(Cell(r, c, page));
    return cells;
  }
  // A screen in which every cell differs from its neighbours, in character and attribute.
  void FillPattern(int page = 0) {
    const uint32_t base = machine->video().PageBase(static_cast<uint8_t>(page));
    for (uint32_t i = 0; i < 2000; ++i)
      machine->memory().Poke16(base + 2 * i,
                               static_cast<uint16_t>(((i * 7 + 1) % 256) << 8 | (33 + i % 90)));
  }

  std::pair<int, int> Cursor() const {  // row, column from 1
    auto [r, c] = machine->video().CursorPos(machine->video().active_page());
    return {r + 1, c + 1};
  }
  void SetCursorAt(int row, int col) {
    pc::Regs r;
    r.set_ah(0x02);
    r.set_bh(machine->video().active_page());
    r.set_dh(static_cast<uint8_t>(row - 1));
    r.set_dl(static_cast<uint8_t>(col - 1));
    machine->Int(0x10, r);
  }

  PcBuilder builder;
  std::unique_ptr<pc::Machine> machine;
  std::shared_ptr<pc::QueueKeySource> keys;
  std::unique_ptr<ui::Screen> screen;
};

// A PC on which a test program runs as DOS's child: body gets a ui::Screen of its own, as QVCOPY's
// program object would hold one.
struct ProgramPc {
  explicit ProgramPc(std::function<void(ui::Screen&)> program_body,
                     pc::Adapter adapter = pc::Adapter::kVga)
      : body(std::move(program_body)) {
    builder.config.adapter = adapter;
    builder.AddProgram('A', "UITEST.EXE", "ui-test", [this](pc::ProgramContext& ctx) {
      ui::Screen s(ctx.machine);
      body(s);
    });
    machine = builder.Build();
    keys = std::make_shared<pc::QueueKeySource>();
    machine->keyboard().SetSource(keys);
  }

  pc::ExecResult Run(std::string_view tail = "") {
    return pc::KernelOf(*machine).RunCommand("A:UITEST" + std::string(tail));
  }
  void Type(std::string_view text) {
    for (char c : text) keys->Key(KeyChar(c));
  }
  void Press(std::string_view name) { keys->Key(KeyNamed(name)); }
  std::string Row(int row) { return ScreenRow(*machine, row); }

  std::function<void(ui::Screen&)> body;
  PcBuilder builder;
  std::unique_ptr<pc::Machine> machine;
  std::shared_ptr<pc::QueueKeySource> keys;
};

}  // namespace harness
