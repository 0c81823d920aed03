#include "pc/drives/fat_image_memory.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

namespace pc {

MediumStatus ReadFully(int fd, uint64_t offset, std::span<uint8_t> out) {
  size_t done = 0;
  while (done < out.size()) {
    ssize_t n = pread(fd, out.data() + done, out.size() - done, static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return MediumStatus::kIoError;
    done += static_cast<size_t>(n);
  }
  return MediumStatus::kOk;
}

ImageMemory::ImageMemory(ImageMemory&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      data_(std::exchange(other.data_, nullptr)),
      length_(std::exchange(other.length_, 0)),
      mapped_(std::exchange(other.mapped_, false)),
      copy_(std::move(other.copy_)) {}

ImageMemory& ImageMemory::operator=(ImageMemory&& other) noexcept {
  if (this != &other) {
    Release();
    fd_ = std::exchange(other.fd_, -1);
    data_ = std::exchange(other.data_, nullptr);
    length_ = std::exchange(other.length_, 0);
    mapped_ = std::exchange(other.mapped_, false);
    copy_ = std::move(other.copy_);
  }
  return *this;
}

ImageMemory::~ImageMemory() {
  Release();
}

void ImageMemory::Release() {
  if (mapped_ && data_ != nullptr) munmap(data_, static_cast<size_t>(length_));
  data_ = nullptr;
  mapped_ = false;
  copy_.clear();
}

ImageMemory ImageMemory::Hold(int fd, uint64_t length, bool writable, ImageHold hold,
                              std::string& error) {
  ImageMemory memory;
  memory.fd_ = fd;
  memory.length_ = length;
  if (length == 0 || length > SIZE_MAX) {
    error = "an image of " + std::to_string(length) + " bytes cannot be held";
    return {};
  }
#ifdef __EMSCRIPTEN__
  // Its mappings are copies that reach the file only when unmapped.
  hold = ImageHold::kCopied;
#endif
  if (hold == ImageHold::kMapped) {
    void* at = mmap(nullptr, static_cast<size_t>(length), PROT_READ | (writable ? PROT_WRITE : 0),
                    MAP_SHARED, fd, 0);
    if (at != MAP_FAILED) {
      // A volume touches its image here and there: a fault reads the page it needs, not the
      // pages around it (an image made with mkfs.fat -C is mostly holes, each of which a read
      // ahead would fill with a page of zeros).
      madvise(at, static_cast<size_t>(length), MADV_RANDOM);
      memory.data_ = static_cast<uint8_t*>(at);
      memory.mapped_ = true;
      return memory;
    }
    // A host file system without shared mappings: the image is held as a copy, if it is not
    // too large for one.
    if (length > kMaxCopiedBytes) {
      error = std::string("cannot map the image: ") + std::strerror(errno);
      return {};
    }
  }
  memory.copy_.resize(static_cast<size_t>(length));
  memory.data_ = memory.copy_.data();
  if (memory.Refresh() != MediumStatus::kOk) {
    error = "cannot read the image";
    return {};
  }
  return memory;
}

MediumStatus ImageMemory::Refresh() {
  if (mapped_) return MediumStatus::kOk;
  return ReadFully(fd_, 0, copy_);
}

MediumStatus ImageMemory::Write(uint64_t offset, std::span<const uint8_t> data) {
  std::memcpy(data_ + offset, data.data(), data.size());
  return WriteThrough(offset, data.size());
}

MediumStatus ImageMemory::Fill(uint64_t offset, uint64_t count, uint8_t value) {
  std::memset(data_ + offset, value, static_cast<size_t>(count));
  return WriteThrough(offset, count);
}

MediumStatus ImageMemory::WriteThrough(uint64_t offset, uint64_t count) {
  if (mapped_) return MediumStatus::kOk;
  uint64_t done = 0;
  while (done < count) {
    ssize_t n = pwrite(fd_, data_ + offset + done, static_cast<size_t>(count - done),
                       static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      const MediumStatus status =
          n < 0 && errno == EROFS ? MediumStatus::kWriteProtected : MediumStatus::kIoError;
      // The copy keeps what the file holds.
      ReadFully(fd_, offset, std::span(data_ + offset, static_cast<size_t>(count)));
      return status;
    }
    done += static_cast<uint64_t>(n);
  }
  return MediumStatus::kOk;
}

void ImageMemory::Sync() {
  if (mapped_) msync(data_, static_cast<size_t>(length_), MS_SYNC);
  fsync(fd_);
}

}  // namespace pc
