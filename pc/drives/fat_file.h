#pragma once

#include <memory>

#include "pc/drives/fat_volume.h"
#include "pc/drives/medium.h"

namespace pc {

// An open file of a FAT volume. Every call reads the directory entry afresh, so two handles on
// one file always agree; a file whose entry was deleted meanwhile refuses its transfers. The
// file's chain is kept between calls for as long as the FAT does not change.
//
// Growth writes the data into fresh clusters first, then marks them in the FAT, then links
// them to the file's chain, then puts the new size and first cluster in the entry; shrinking
// writes the entry first and frees the clusters after.
class FatFile : public MediumFile {
 public:
  FatFile(std::shared_ptr<FatVolume> volume, std::shared_ptr<FatNode> node)
      : volume_(std::move(volume)), node_(std::move(node)) {}

  uint32_t Size() override;
  MediumResult<uint32_t> Read(uint32_t offset, std::span<uint8_t> out) override;
  MediumStatus Write(uint32_t offset, std::span<const uint8_t> data) override;
  MediumStatus Resize(uint32_t size_bytes) override;
  MediumStatus SetStamp(DosStamp stamp) override;
  MediumStatus MarkArchive() override;

 private:
  MediumResult<FatDirSlot> Entry();
  // The chain of the file the entry describes: kIoError when it is broken or shorter than the
  // entry's size.
  MediumResult<const std::vector<uint32_t>*> ChainOf(const FatDirSlot& entry);
  MediumStatus Grow(uint32_t offset, std::span<const uint8_t> data);
  MediumStatus Shrink(FatDirSlot entry, uint32_t size_bytes);
  // Reads or writes file bytes [offset, offset + n) through the chain, a run of adjacent
  // clusters at a time.
  MediumStatus Transfer(const std::vector<uint32_t>& chain, uint64_t offset, uint8_t* in,
                        const uint8_t* out, uint64_t n);

  std::shared_ptr<FatVolume> volume_;
  std::shared_ptr<FatNode> node_;
  std::vector<uint32_t> chain_;
  uint16_t chain_first_ = 0;
  uint64_t chain_generation_ = UINT64_MAX;  // the FAT's generation chain_ was read at
};

}  // namespace pc
