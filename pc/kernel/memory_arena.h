#pragma once

#include <cstdint>
#include <vector>

#include "pc/dos_error.h"
#include "pc/memory.h"

namespace pc {

// DOS's memory arena: the chain of memory control blocks ('M' another follows, 'Z' the last;
// owner and size in paragraphs) in the PC's memory from the first MCB up to the top of
// conventional memory. Every block is found by walking the chain, as DOS walks it.
class MemoryArena {
 public:
  struct Block {
    uint16_t mcb;
    uint8_t signature;
    uint16_t owner;
    uint16_t size;
  };

  MemoryArena(Memory& memory, uint16_t first_mcb) : mem_(memory), first_(first_mcb) {}

  // One free block from the first MCB up to the segment `top`.
  void Init(uint16_t top);

  // A block of `paras` paragraphs for `owner`, first fit; its segment (the paragraph after its
  // MCB). Errors: 7 the chain is broken, 8 too little memory (largest: the largest free block).
  DosResult<uint16_t> Allocate(uint16_t paras, uint16_t owner, uint16_t& largest);
  // Grows or shrinks the block at seg. Errors: 7 no MCB there or the chain is broken, 8 too
  // little memory (largest: the most the block could have).
  DosStatus Resize(uint16_t seg, uint16_t paras, uint16_t owner, uint16_t& largest);
  // Errors: 9 no MCB in front of seg.
  DosStatus Free(uint16_t seg);
  void SetOwner(uint16_t seg, uint16_t owner);
  void FreeOwnedBy(uint16_t owner);

  // The largest block an allocation could have: free neighbours count as one, as DOS merges
  // them when it allocates.
  uint16_t LargestFree() const;
  std::vector<Block> Blocks() const;

 private:
  Memory& mem_;
  uint16_t first_;
};

}  // namespace pc
