/*
 * Implements reads and writes on an open host file, with a read-ahead block and a size that live
 * in the HostFileState shared by the file's handles. Small reads are served from the block or
 * refill it. Writes and resizes check free clusters first, then change the host file, and update
 * the shared size and the volume's accounting once that has succeeded, so a refused call leaves
 * the counts as they were.
 */
#include "pc/drives/host_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "pc/drives/host_attributes.h"
#include "pc/drives/host_lookup.h"

namespace pc {

namespace {

// Repeats short reads until the span is full or the file ends, so a count below the request with
// kOk means end of file. pread leaves the descriptor's position alone.
MediumResult<uint32_t> ReadAt(int fd, uint32_t offset, std::span<uint8_t> out) {
  size_t done = 0;
  while (done < out.size()) {
    ssize_t n = pread(fd, out.data() + done, out.size() - done,
                      static_cast<off_t>(offset) + static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return {StatusFromErrno(errno), static_cast<uint32_t>(done)};
    if (n == 0) break;
    done += static_cast<size_t>(n);
  }
  return {MediumStatus::kOk, static_cast<uint32_t>(done)};
}

}  // namespace

MediumResult<uint32_t> HostFile::Read(uint32_t offset, std::span<uint8_t> out) {
  std::vector<uint8_t>& block = state_->read_ahead;
  const uint64_t at = state_->read_ahead_at;
  // The request must lie wholly inside the block. With 4096 bytes held from 1000, 96 bytes at 5000
  // end at 5096 and hit; 97 bytes miss. The 64-bit sum cannot wrap.
  if (offset >= at && uint64_t{offset} + out.size() <= at + block.size()) {
    std::copy_n(block.begin() + (offset - at), out.size(), out.begin());
    return {MediumStatus::kOk, static_cast<uint32_t>(out.size())};
  }
  // Requests as large as a block gain nothing from it. Sending offsets at or past the end this way
  // also keeps size_bytes - offset below from wrapping.
  if (out.size() >= HostFileState::kReadAheadBytes || offset >= state_->size_bytes) {
    return ReadAt(fd_.get(), offset, out);
  }
  // A block from here, as far as the file goes.
  const size_t wanted = std::max<size_t>(
      out.size(), std::min<size_t>(HostFileState::kReadAheadBytes, state_->size_bytes - offset));
  block.resize(wanted);
  MediumResult<uint32_t> read = ReadAt(fd_.get(), offset, block);
  // Cut to the bytes that arrived, because the hit test above trusts the block's length.
  block.resize(read.value);
  state_->read_ahead_at = offset;
  if (!read.ok()) block.clear();
  const uint32_t n = std::min<uint32_t>(read.value, static_cast<uint32_t>(out.size()));
  std::copy_n(block.begin(), n, out.begin());
  return {read.status, n};
}

MediumStatus HostFile::Write(uint32_t offset, std::span<const uint8_t> data) {
  if (data.empty()) return MediumStatus::kOk;
  const uint64_t end = uint64_t{offset} + data.size();
  if (end > 0xFFFFFFFF) return MediumStatus::kDiskFull;
  const uint32_t old_size = Size();
  // With 2048-byte clusters, growing from 1000 to 5000 bytes needs 3 - 1 = 2 clusters; growing to
  // 2000 needs none. A gap before offset is counted as well.
  const uint64_t needed = end > old_size ? Growth(old_size, end) : 0;
  if (needed > volume_->FreeClusters()) return MediumStatus::kDiskFull;
  size_t done = 0;
  while (done < data.size()) {
    ssize_t n = pwrite(fd_.get(), data.data() + done, data.size() - done,
                       static_cast<off_t>(offset) + static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // A result of zero is treated as an error, since retrying could loop forever.
      const MediumStatus status = n < 0 ? StatusFromErrno(errno) : MediumStatus::kIoError;
      state_->read_ahead.clear();
      // All or nothing, as DOS allocates: give back what the host took.
      if (ftruncate(fd_.get(), old_size) != 0) return MediumStatus::kIoError;
      return status;
    }
    done += static_cast<size_t>(n);
  }
  // The block read ahead holds what the file now holds.
  std::vector<uint8_t>& block = state_->read_ahead;
  const uint64_t at = state_->read_ahead_at;
  // Only the overlap is patched. If the block covers 1000 to 1500 and the write 1400 to 1600, the
  // first 100 bytes of data go to block position 400.
  const uint64_t from = std::max<uint64_t>(offset, at);
  const uint64_t to = std::min<uint64_t>(end, at + block.size());
  if (from < to) {
    std::copy_n(data.begin() + static_cast<ptrdiff_t>(from - offset), to - from,
                block.begin() + static_cast<ptrdiff_t>(from - at));
  }
  volume_->Take(needed);
  if (end > old_size) {
    state_->size_bytes = static_cast<uint32_t>(end);
    ++volume_->changes;
  }
  return MediumStatus::kOk;
}

MediumStatus HostFile::Resize(uint32_t size_bytes) {
  const uint32_t old_size = Size();
  const uint64_t needed = size_bytes > old_size ? Growth(old_size, size_bytes) : 0;
  if (needed > volume_->FreeClusters()) return MediumStatus::kDiskFull;
  // Dropped before the size changes, so no handle is served bytes from beyond a new, shorter end.
  state_->read_ahead.clear();
  if (ftruncate(fd_.get(), static_cast<off_t>(size_bytes)) != 0) return StatusFromErrno(errno);
  volume_->Take(needed);
  if (size_bytes < old_size) {
    volume_->Release(volume_->ClustersFor(old_size) - volume_->ClustersFor(size_bytes));
  }
  state_->size_bytes = size_bytes;
  ++volume_->changes;
  return MediumStatus::kOk;
}

MediumStatus HostFile::SetStamp(DosStamp stamp) {
  ++volume_->changes;
  return SetHostStamp(fd_.get(), nullptr, stamp);
}

MediumStatus HostFile::MarkArchive() {
  struct stat st {};
  if (fstat(fd_.get(), &st) != 0) return StatusFromErrno(errno);
  // The merged value includes read-only from the mode bits, so writing it back with archive added
  // keeps a read-only file read-only.
  const uint8_t attributes = AttributesOf(st, ReadStoredAttributes(fd_.get()));
  if (attributes & dos_attr::kArchive) return MediumStatus::kOk;
  ++volume_->changes;
  return volume_->attributes.Write(fd_.get(), attributes | dos_attr::kArchive);
}

}  // namespace pc
