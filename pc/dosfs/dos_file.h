#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include "pc/dos_error.h"
#include "pc/dosfs/dos_path.h"
#include "pc/drives/medium.h"
#include "pc/kernel/open_file.h"

namespace pc {

class DosFileSystem;

// An open disk file in the system file table: the position, the open mode, the stamp that
// close writes, and the medium the file was opened on. When the drive holds another disk, or
// none, its transfers raise INT 24h ("invalid disk change", "not ready") until the disk is
// back. Results are true DOS error codes.
class DosFile : public OpenFile {
 public:
  DosFile(DosFileSystem& fs, CanonicalPath path, std::shared_ptr<Medium> medium,
          std::unique_ptr<MediumFile> file, uint8_t mode, DosStamp stamp, bool read_only_file);
  ~DosFile() override;

  uint16_t DeviceInfo() const override;
  uint16_t Read(std::span<uint8_t> buf, uint16_t& done) override;
  uint16_t Write(std::span<const uint8_t> buf, uint16_t& done) override;
  uint16_t Seek(uint8_t origin, int32_t offset, uint32_t& pos) override;
  uint16_t GetStamp(uint16_t& time, uint16_t& date) override;
  uint16_t SetStamp(uint16_t time, uint16_t date) override;
  uint16_t Close() override;

  // Reads the whole file from the start, for load-and-execute.
  DosStatus ReadAll(std::vector<uint8_t>& bytes);

  const CanonicalPath& path() const { return path_; }
  uint8_t mode() const { return mode_; }
  bool read_only_file() const { return read_only_file_; }
  uint32_t position() const { return position_; }
  // The name no longer leads to this file (deleted or renamed while open).
  void Detach() { detached_ = true; }
  bool detached() const { return detached_; }
  // The file system that opened the file is going away.
  void Orphan();

 private:
  DosStatus CheckMedium(bool write);
  DosStatus TransferFault(bool write, uint32_t number);
  DosStatus DoRead(std::span<uint8_t> buf, uint16_t& done);
  DosStatus DoWrite(std::span<const uint8_t> buf, uint16_t& done);
  DosStatus DoClose();
  // A write: the entry gets the archive bit and the stamp when the file is closed.
  void Touch();
  // Writes the directory entry's archive bit and stamp if a write or 5701h left them pending.
  void WriteEntry();

  DosFileSystem* fs_;  // null once the file system is gone
  CanonicalPath path_;
  std::shared_ptr<Medium> medium_;
  std::unique_ptr<MediumFile> file_;
  uint8_t mode_;
  bool read_only_file_;
  uint32_t position_ = 0;
  DosStamp stamp_;
  bool stamp_set_ = false;  // by 5701h: close writes this stamp rather than the time of writing
  bool modified_ = false;
  bool entry_pending_ = false;  // the entry's stamp (and archive bit) are still to be written
  bool detached_ = false;
  bool closed_ = false;
};

}  // namespace pc
