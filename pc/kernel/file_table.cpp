/*
 * Keeps two levels in step: handle bytes in each process's PSP, in PC memory, and the shared
 * entries here that own the open files. An entry's reference count must equal the number of handle
 * bytes naming it, so allocation, duplication, inheritance and closing change both sides together.
 * An entry counts as free when it holds no file.
 */
#include "pc/kernel/file_table.h"

#include <algorithm>

namespace pc {

void FileTable::Open(int slot, std::shared_ptr<OpenFile> file, int refs) {
  entries_[static_cast<size_t>(slot)] = {std::move(file), refs, false};
}

int FileTable::FreeHandle(uint16_t psp) const {
  for (int h = 0; h < psp::kJftEntries; ++h)
    if (Slot(psp, h) == psp::kFreeHandle) return h;
  return -1;
}

int FileTable::FreeEntry() const {
  for (int i = 0; i < kEntries; ++i)
    if (!entries_[static_cast<size_t>(i)].file) return i;
  return -1;
}

bool FileTable::Available(uint16_t psp) const {
  return FreeEntry() >= 0 && FreeHandle(psp) >= 0;
}

int FileTable::Allocate(uint16_t psp, std::shared_ptr<OpenFile> file, bool no_inherit) {
  const int handle = FreeHandle(psp);
  const int slot = FreeEntry();
  // Both searches finish before anything is written, so a failure leaves the PSP and the table as
  // they were.
  if (handle < 0 || slot < 0) return -1;
  entries_[static_cast<size_t>(slot)] = {std::move(file), 1, no_inherit};
  SetSlot(psp, handle, static_cast<uint8_t>(slot));
  return handle;
}

std::shared_ptr<OpenFile> FileTable::FileFor(uint16_t psp, uint16_t handle) const {
  if (handle >= psp::kJftEntries) return nullptr;
  const uint8_t slot = Slot(psp, handle);
  // The free mark FFh is above the last entry number, 39, so this one test turns away free handles
  // as well as stray numbers.
  if (slot >= kEntries) return nullptr;
  return entries_[slot].file;
}

DosStatus FileTable::Close(uint16_t psp, uint16_t handle) {
  if (handle >= psp::kJftEntries) return DosStatus::Error(dos_error::kInvalidHandle);
  const uint8_t slot = Slot(psp, handle);
  if (slot >= kEntries || !entries_[slot].file) return DosStatus::Error(dos_error::kInvalidHandle);
  Entry& e = entries_[slot];
  // The handle byte is freed before the file is closed, and the entry is emptied even if that
  // close fails, so an error never leaves the handle in use.
  SetSlot(psp, handle, psp::kFreeHandle);
  if (--e.refs > 0) return DosStatus::Ok();
  const uint16_t err = e.file->Close();
  e = {};
  return err ? DosStatus::Error(err) : DosStatus::Ok();
}

// The handle must already name an open file, which Kernel::HandleCall establishes before calling.
DosResult<uint16_t> FileTable::Duplicate(uint16_t psp, uint16_t handle) {
  const uint8_t slot = Slot(psp, handle);
  const int h = FreeHandle(psp);
  if (h < 0) return {DosStatus::Error(dos_error::kTooManyOpenFiles)};
  SetSlot(psp, h, slot);
  ++entries_[slot].refs;
  return {DosStatus::Ok(), static_cast<uint16_t>(h)};
}

std::array<uint8_t, psp::kJftEntries> FileTable::Inherit(uint16_t parent_psp) {
  std::array<uint8_t, psp::kJftEntries> jft;
  for (int h = 0; h < psp::kJftEntries; ++h) {
    uint8_t slot = Slot(parent_psp, h);
    if (slot < kEntries && entries_[slot].file && !entries_[slot].no_inherit) {
      // The child's references are counted now, so the returned table has to end up in a PSP that
      // is later closed. With the boot handles, CON goes from 3 references to 6 and back to 3
      // after the child's CloseAll.
      ++entries_[slot].refs;
    } else {
      slot = psp::kFreeHandle;
    }
    jft[static_cast<size_t>(h)] = slot;
  }
  return jft;
}

void FileTable::CloseAll(uint16_t psp) {
  for (int h = 0; h < psp::kJftEntries; ++h)
    if (Slot(psp, h) != psp::kFreeHandle) Close(psp, static_cast<uint16_t>(h));
}

int FileTable::open_entries() const {
  return static_cast<int>(std::count_if(entries_.begin(), entries_.end(),
                                        [](const Entry& e) { return e.file != nullptr; }));
}

}  // namespace pc
