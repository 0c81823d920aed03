#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "pc/drives/medium.h"

namespace pc {

// Reads exactly out.size() bytes of the file at `offset`: kIoError when the file ends first or
// the host fails.
MediumStatus ReadFully(int fd, uint64_t offset, std::span<uint8_t> out);

// How a FAT volume holds its image: shared with the host's page cache (the file mapped, so
// every store is in the file at once and a stopped process loses nothing it wrote), or as a
// copy in memory written through to the file at every write (where the host has no shared
// mappings that reach the file, as under emscripten).
enum class ImageHold : uint8_t { kMapped, kCopied };

// The first `length` bytes of an open image file, in memory: directory walks and FAT lookups
// read them without a host call, and every write reaches the file before Write returns. The
// memory stays valid as long as the file keeps at least `length` bytes; a caller checks the
// file's size (Stat) before it reads, since a mapped page past the end of a file cut short
// cannot be read.
class ImageMemory {
 public:
  ImageMemory() = default;
  ImageMemory(const ImageMemory&) = delete;
  ImageMemory& operator=(const ImageMemory&) = delete;
  ImageMemory(ImageMemory&& other) noexcept;
  ImageMemory& operator=(ImageMemory&& other) noexcept;
  ~ImageMemory();

  // The largest image held as a copy where it cannot be mapped.
  static constexpr uint64_t kMaxCopiedBytes = uint64_t{256} << 20;

  // An empty result and `error` set when the file cannot be held that way.
  static ImageMemory Hold(int fd, uint64_t length, bool writable, ImageHold hold,
                          std::string& error);

  bool valid() const { return data_ != nullptr; }
  bool mapped() const { return mapped_; }
  uint64_t length() const { return length_; }
  std::span<const uint8_t> bytes() const { return {data_, static_cast<size_t>(length_)}; }

  // Bytes within [0, length): copied into memory and written to the file.
  MediumStatus Write(uint64_t offset, std::span<const uint8_t> data);
  MediumStatus Fill(uint64_t offset, uint64_t count, uint8_t value);
  // The copy read from the file again (a mapping always shows the file as it is).
  MediumStatus Refresh();
  // What was written, on the host's disk.
  void Sync();

 private:
  MediumStatus WriteThrough(uint64_t offset, uint64_t count);
  void Release();

  int fd_ = -1;  // not owned
  uint8_t* data_ = nullptr;
  uint64_t length_ = 0;
  bool mapped_ = false;
  std::vector<uint8_t> copy_;
};

// What a host file's status says of changes made to it: its change time and its size. A write
// through any descriptor or mapping moves the change time (at the host's clock granularity).
struct ImageFileState {
  timespec changed{};
  uint64_t size_bytes = 0;

  static ImageFileState Of(const struct stat& st) {
    return {st.st_ctim, static_cast<uint64_t>(st.st_size)};
  }
  friend bool operator==(const ImageFileState& a, const ImageFileState& b) {
    return a.changed.tv_sec == b.changed.tv_sec && a.changed.tv_nsec == b.changed.tv_nsec &&
           a.size_bytes == b.size_bytes;
  }
};

}  // namespace pc
