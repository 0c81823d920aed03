#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "pc/dos_error.h"
#include "pc/kernel/open_file.h"
#include "pc/memory.h"
#include "pc/psp.h"

namespace pc {

// DOS's system file table and the job file tables that index it: each process's PSP holds 20
// handle bytes, each the number of a system file table entry (FFh free). Several handles, in
// one process or in several, may share one entry; the entry's file is closed with its last
// handle.
class FileTable {
 public:
  static constexpr int kEntries = 40;

  explicit FileTable(Memory& memory) : mem_(memory) {}

  // The devices DOS opens at boot: entry `slot`, referenced by `refs` handles.
  void Open(int slot, std::shared_ptr<OpenFile> file, int refs);

  // The lowest free handle of the process at psp on a free entry; -1 when the process or the
  // system has none.
  int Allocate(uint16_t psp, std::shared_ptr<OpenFile> file, bool no_inherit);
  // Whether Allocate would succeed.
  bool Available(uint16_t psp) const;
  std::shared_ptr<OpenFile> FileFor(uint16_t psp, uint16_t handle) const;
  // Frees the handle; the last handle of an entry closes its file. Errors: 6 no such handle, or
  // what closing the file gave.
  DosStatus Close(uint16_t psp, uint16_t handle);
  // A second handle on the entry of `handle`, the lowest free one. Errors: 4 none is free.
  DosResult<uint16_t> Duplicate(uint16_t psp, uint16_t handle);

  // A child's job file table: the parent's handles that may be inherited, each entry taken once
  // more; the others free.
  std::array<uint8_t, psp::kJftEntries> Inherit(uint16_t parent_psp);
  // Closes every handle of the process at psp.
  void CloseAll(uint16_t psp);

  std::shared_ptr<OpenFile> console() const { return entries_[0].file; }
  int open_entries() const;

 private:
  struct Entry {
    std::shared_ptr<OpenFile> file;
    int refs = 0;
    bool no_inherit = false;
  };

  uint8_t Slot(uint16_t psp, int handle) const {
    return mem_.Peek((uint32_t{psp} << 4) + psp::kJft + static_cast<uint32_t>(handle));
  }
  void SetSlot(uint16_t psp, int handle, uint8_t slot) {
    mem_.Poke((uint32_t{psp} << 4) + psp::kJft + static_cast<uint32_t>(handle), slot);
  }
  int FreeHandle(uint16_t psp) const;
  int FreeEntry() const;

  Memory& mem_;
  std::array<Entry, kEntries> entries_;
};

}  // namespace pc
