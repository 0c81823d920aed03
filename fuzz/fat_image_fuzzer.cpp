// FAT disk images: any image file either mounts or gives a message; a mounted one can be walked,
// every directory listed and every file read to its end, each entry found again by Stat with its
// size; a file reads back as far as its size says or gives a device error, never more. With a
// writable image, a directory and a file made, written, read back, cut and removed again behave
// as written, and the image file keeps its size (nothing is written outside it).
//
// The input: its first byte holds the flags (bit 0: pad the image with zeros to the extent its
// boot sector or partition table claims, so that a seed need only hold the sectors that are not
// blank; bit 1: the writing pass; bits 2-4: the partition to open, 0 to 4); the rest is the image.

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "pc/drives/dos_name.h"
#include "pc/drives/dos_stamp.h"
#include "pc/drives/fat_image.h"
#include "pc/drives/medium.h"

namespace {

constexpr uint64_t kLargestPadding = uint64_t{8} << 20;
constexpr int kMostEntries = 2000;  // a walk's bound: a damaged image may list itself in a loop
constexpr size_t kDeepestPath = 30;
constexpr pc::DosStamp kStamp = pc::MakeDosStamp(1994, 3, 15, 9, 30, 10);

uint32_t Le(std::span<const uint8_t> bytes, size_t at, int n) {
  uint32_t value = 0;
  for (int i = n - 1; i >= 0; --i)
    value = value << 8 | (at + i < bytes.size() ? bytes[at + i] : 0u);
  return value;
}

// The largest extent the image claims: a boot sector's total sectors at offset 0, or the end of
// a partition of a master boot record.
uint64_t ClaimedBytes(std::span<const uint8_t> image) {
  const uint64_t bytes_per_sector = Le(image, 11, 2);
  const uint64_t total = Le(image, 19, 2) != 0 ? Le(image, 19, 2) : Le(image, 32, 4);
  uint64_t claimed = bytes_per_sector * total;
  for (size_t entry = 446; entry < 510; entry += 16)
    claimed =
        std::max(claimed, (uint64_t{Le(image, entry + 8, 4)} + Le(image, entry + 12, 4)) * 512);
  return std::min(claimed, kLargestPadding);
}

// The folder for the image: memory where the machine has it, as the medium syncs the image when
// it goes away.
std::filesystem::path ImageFolder() {
  std::error_code ec;
  if (std::filesystem::is_directory("/dev/shm", ec)) return "/dev/shm";
  return std::filesystem::temp_directory_path();
}

// The image file of one input, removed after it.
struct ImageFile {
  std::filesystem::path path = ImageFolder() / ("qv-fuzz-fat-" + std::to_string(getpid()) + ".img");
  ~ImageFile() {
    std::error_code ec;
    std::filesystem::remove(path, ec);
  }
  void Write(std::span<const uint8_t> bytes, uint64_t size) const {
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    QV_FUZZ_CHECK(fd >= 0);
    size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
      QV_FUZZ_CHECK(n > 0);
      done += static_cast<size_t>(n);
    }
    // The padding is a hole: no blank megabytes written for each input.
    if (size > bytes.size()) QV_FUZZ_CHECK(ftruncate(fd, static_cast<off_t>(size)) == 0);
    close(fd);
  }
  uint64_t Size() const { return std::filesystem::file_size(path); }
};

pc::DosName Name(const char* text) {
  return *pc::ParseDosName(text);
}

std::vector<uint8_t> Pattern(size_t n, uint8_t seed) {
  std::vector<uint8_t> bytes(n);
  for (size_t i = 0; i < n; ++i) bytes[i] = static_cast<uint8_t>(seed + i * 7);
  return bytes;
}

// Reads a whole file; the bytes, or nothing after a device error.
std::optional<std::vector<uint8_t>> ReadAll(pc::MediumFile& file) {
  const uint32_t size = file.Size();
  std::vector<uint8_t> bytes;
  std::vector<uint8_t> chunk(4096);
  uint32_t offset = 0;
  while (true) {
    const pc::MediumResult<uint32_t> got = file.Read(offset, chunk);
    if (!got.ok()) return std::nullopt;
    QV_FUZZ_CHECK(got.value <= chunk.size());
    bytes.insert(bytes.end(), chunk.begin(), chunk.begin() + got.value);
    offset += got.value;
    QV_FUZZ_CHECK(offset <= size);
    if (got.value < chunk.size()) break;
  }
  QV_FUZZ_CHECK(offset == size);
  return bytes;
}

class Walk {
 public:
  explicit Walk(pc::Medium& medium) : medium_(medium) {}

  void Directory(const pc::DosPath& dir) {
    const pc::MediumResult<std::vector<pc::DirEntry>> listing = medium_.List(dir);
    if (!listing.ok()) return;
    for (const pc::DirEntry& entry : listing.value) {
      if (++entries_ > kMostEntries) return;
      if (entry.name.bytes[0] == '.' || (entry.attributes & pc::dos_attr::kVolume) != 0) continue;
      pc::DosPath path = dir;
      path.push_back(entry.name);
      const pc::MediumResult<pc::DirEntry> stat = medium_.Stat(path);
      if (stat.ok()) QV_FUZZ_CHECK(stat.value.name == entry.name);
      if (entry.is_directory()) {
        if (path.size() < kDeepestPath) Directory(path);
        continue;
      }
      pc::MediumResult<std::unique_ptr<pc::MediumFile>> file = medium_.OpenFile(path, false);
      if (!file.ok()) continue;
      if (stat.ok() && stat.value.size_bytes == entry.size_bytes) {
        QV_FUZZ_CHECK(file.value->Size() == entry.size_bytes);
      }
      ReadAll(*file.value);
    }
  }

 private:
  pc::Medium& medium_;
  int entries_ = 0;
};

// Makes FUZZDIR\NEW.TXT, writes it, reads it back, cuts it, and takes both away again.
void WritingPass(pc::Medium& medium) {
  const pc::DosPath dir = {Name("FUZZDIR")};
  const pc::DosPath file_path = {Name("FUZZDIR"), Name("NEW.TXT")};
  if (medium.MakeDirectory(dir, kStamp) != pc::MediumStatus::kOk) return;
  const std::vector<uint8_t> bytes = Pattern(1500, 0x41);
  {
    pc::MediumResult<std::unique_ptr<pc::MediumFile>> file =
        medium.CreateFile(file_path, pc::dos_attr::kArchive, kStamp);
    if (!file.ok()) return;
    if (file.value->Write(0, bytes) == pc::MediumStatus::kOk) {
      QV_FUZZ_CHECK(file.value->Size() == bytes.size());
      std::optional<std::vector<uint8_t>> back = ReadAll(*file.value);
      if (back) QV_FUZZ_CHECK(*back == bytes);
      if (file.value->Resize(100) == pc::MediumStatus::kOk) {
        back = ReadAll(*file.value);
        if (back) QV_FUZZ_CHECK(std::equal(back->begin(), back->end(), bytes.begin()));
        QV_FUZZ_CHECK(file.value->Size() == 100);
      }
    }
  }
  const pc::MediumResult<pc::DirEntry> stat = medium.Stat(file_path);
  if (stat.ok()) QV_FUZZ_CHECK(stat.value.name == Name("NEW.TXT"));
  if (medium.DeleteFile(file_path) == pc::MediumStatus::kOk) {
    QV_FUZZ_CHECK(medium.Stat(file_path).status != pc::MediumStatus::kOk);
    medium.RemoveDirectory(dir);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const ImageFile image_file;
  const uint8_t flags = data[0];
  const std::span<const uint8_t> image(data + 1, size - 1);
  const uint64_t image_bytes =
      (flags & 1) != 0 ? std::max<uint64_t>(image.size(), ClaimedBytes(image)) : image.size();
  image_file.Write(image, image_bytes);

  const bool writing = (flags & 2) != 0;
  pc::FatImageOptions options;
  options.read_only = !writing;
  options.partition = (flags >> 2) % 5;
  pc::FatImageOpen opened = pc::OpenFatImage(image_file.path, options);
  QV_FUZZ_CHECK((opened.medium == nullptr) != opened.error.empty());
  if (!opened.medium) return 0;
  const pc::DiskGeometry geometry = opened.medium->Geometry();
  QV_FUZZ_CHECK(geometry.bytes_per_sector != 0 && geometry.sectors_per_cluster != 0);
  QV_FUZZ_CHECK(opened.medium->FreeClusters() <= geometry.total_clusters);
  Walk(*opened.medium).Directory({});
  if (writing) {
    WritingPass(*opened.medium);
    Walk(*opened.medium).Directory({});
  }
  opened.medium.reset();
  QV_FUZZ_CHECK(image_file.Size() == image_bytes);
  return 0;
}
