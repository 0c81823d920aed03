#include "pc/kernel/memory_arena.h"

#include <algorithm>

#include "pc/psp.h"

namespace pc {

namespace {

void WriteMcb(Memory& mem, uint16_t seg, uint8_t sig, uint16_t owner, uint16_t size) {
  uint32_t a = uint32_t{seg} << 4;
  mem.Poke(a + mcb::kSignature, sig);
  mem.Poke16(a + mcb::kOwner, owner);
  mem.Poke16(a + mcb::kSize, size);
}

bool IsMcb(const Memory& mem, uint16_t seg) {
  uint8_t s = mem.Peek(uint32_t{seg} << 4);
  return s == mcb::kMore || s == mcb::kLast;
}

// Joins the free blocks that follow the block at seg into it.
bool MergeFollowing(Memory& mem, uint16_t seg) {
  uint32_t a = uint32_t{seg} << 4;
  while (mem.Peek(a) == mcb::kMore) {
    uint16_t next = static_cast<uint16_t>(seg + mem.Peek16(a + mcb::kSize) + 1);
    if (!IsMcb(mem, next)) return false;
    uint32_t n = uint32_t{next} << 4;
    if (mem.Peek16(n + mcb::kOwner) != mcb::kFree) break;
    mem.Poke16(a + mcb::kSize,
               static_cast<uint16_t>(mem.Peek16(a + mcb::kSize) + mem.Peek16(n + mcb::kSize) + 1));
    mem.Poke(a, mem.Peek(n));
  }
  return true;
}

}  // namespace

void MemoryArena::Init(uint16_t top) {
  WriteMcb(mem_, first_, mcb::kLast, mcb::kFree, static_cast<uint16_t>(top - first_ - 1));
}

std::vector<MemoryArena::Block> MemoryArena::Blocks() const {
  std::vector<Block> out;
  uint16_t seg = first_;
  for (int guard = 0; guard < 0x10000; ++guard) {
    uint32_t a = uint32_t{seg} << 4;
    uint8_t sig = mem_.Peek(a);
    if (sig != mcb::kMore && sig != mcb::kLast) break;
    Block b{seg, sig, mem_.Peek16(a + mcb::kOwner), mem_.Peek16(a + mcb::kSize)};
    out.push_back(b);
    if (sig == mcb::kLast) break;
    seg = static_cast<uint16_t>(seg + b.size + 1);
  }
  return out;
}

uint16_t MemoryArena::LargestFree() const {
  uint16_t best = 0;
  auto blocks = Blocks();
  for (size_t i = 0; i < blocks.size(); ++i) {
    if (blocks[i].owner != mcb::kFree) continue;
    uint32_t run = blocks[i].size;
    while (i + 1 < blocks.size() && blocks[i + 1].owner == mcb::kFree) run += blocks[++i].size + 1u;
    best = static_cast<uint16_t>(std::max<uint32_t>(best, std::min<uint32_t>(run, 0xFFFF)));
  }
  return best;
}

DosResult<uint16_t> MemoryArena::Allocate(uint16_t paras, uint16_t owner, uint16_t& largest) {
  const DosStatus broken = DosStatus::Error(dos_error::kArenaTrashed);
  largest = 0;
  uint16_t cur = first_;
  for (int guard = 0; guard < 0x10000; ++guard) {
    if (!IsMcb(mem_, cur)) return {broken};
    uint32_t a = uint32_t{cur} << 4;
    if (mem_.Peek16(a + mcb::kOwner) == mcb::kFree) {
      if (!MergeFollowing(mem_, cur)) return {broken};
      uint16_t size = mem_.Peek16(a + mcb::kSize);
      if (size >= paras) {
        uint8_t sig = mem_.Peek(a);
        if (size > paras) {
          uint16_t rest = static_cast<uint16_t>(cur + paras + 1);
          WriteMcb(mem_, rest, sig, mcb::kFree, static_cast<uint16_t>(size - paras - 1));
          sig = mcb::kMore;
        }
        WriteMcb(mem_, cur, sig, owner, paras);
        return {DosStatus::Ok(), static_cast<uint16_t>(cur + 1)};
      }
      largest = std::max(largest, size);
    }
    if (mem_.Peek(a) == mcb::kLast) break;
    cur = static_cast<uint16_t>(cur + mem_.Peek16(a + mcb::kSize) + 1);
  }
  return {DosStatus::Error(dos_error::kNotEnoughMemory)};
}

DosStatus MemoryArena::Resize(uint16_t seg, uint16_t paras, uint16_t owner, uint16_t& largest) {
  uint16_t m = static_cast<uint16_t>(seg - 1);
  if (!IsMcb(mem_, m)) return DosStatus::Error(dos_error::kArenaTrashed);
  uint32_t a = uint32_t{m} << 4;
  if (!MergeFollowing(mem_, m)) return DosStatus::Error(dos_error::kArenaTrashed);
  uint16_t size = mem_.Peek16(a + mcb::kSize);
  if (paras > size) {
    largest = size;  // the block keeps every free paragraph it could take
    return DosStatus::Error(dos_error::kNotEnoughMemory);
  }
  uint8_t sig = mem_.Peek(a);
  if (paras < size) {
    uint16_t rest = static_cast<uint16_t>(m + paras + 1);
    WriteMcb(mem_, rest, sig, mcb::kFree, static_cast<uint16_t>(size - paras - 1));
    MergeFollowing(mem_, rest);
    sig = mcb::kMore;
  }
  WriteMcb(mem_, m, sig, owner, paras);
  return DosStatus::Ok();
}

DosStatus MemoryArena::Free(uint16_t seg) {
  uint16_t m = static_cast<uint16_t>(seg - 1);
  if (!IsMcb(mem_, m)) return DosStatus::Error(dos_error::kInvalidBlock);
  mem_.Poke16((uint32_t{m} << 4) + mcb::kOwner, mcb::kFree);
  return DosStatus::Ok();
}

void MemoryArena::SetOwner(uint16_t seg, uint16_t owner) {
  mem_.Poke16((uint32_t{seg} - 1) * 16 + mcb::kOwner, owner);
}

void MemoryArena::FreeOwnedBy(uint16_t owner) {
  for (const Block& b : Blocks())
    if (b.owner == owner) Free(static_cast<uint16_t>(b.mcb + 1));
}

}  // namespace pc
