#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include "pc/drives/host_volume.h"
#include "pc/drives/medium.h"
#include "pc/drives/unique_fd.h"

namespace pc {

// An open file of a host folder medium: reads and writes at offsets on its descriptor, the size
// shared with the file's other handles, growth counted against the medium's space (all or
// nothing, as DOS allocates).
class HostFile : public MediumFile {
 public:
  HostFile(std::shared_ptr<HostVolume> volume, UniqueFd fd, std::shared_ptr<HostFileState> state)
      : volume_(std::move(volume)), fd_(std::move(fd)), state_(std::move(state)) {}

  uint32_t Size() override { return state_->size_bytes; }
  MediumResult<uint32_t> Read(uint32_t offset, std::span<uint8_t> out) override;
  MediumStatus Write(uint32_t offset, std::span<const uint8_t> data) override;
  MediumStatus Resize(uint32_t size_bytes) override;
  MediumStatus SetStamp(DosStamp stamp) override;
  MediumStatus MarkArchive() override;

 private:
  uint64_t Growth(uint64_t old_size, uint64_t new_size) const {
    return volume_->ClustersFor(new_size) - volume_->ClustersFor(old_size);
  }

  std::shared_ptr<HostVolume> volume_;
  UniqueFd fd_;
  std::shared_ptr<HostFileState> state_;
};

}  // namespace pc
