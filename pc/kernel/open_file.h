#pragma once

#include <cstdint>
#include <span>

namespace pc {

// One entry of DOS's system file table: an open file or character device. Methods return a DOS
// error code (0 for success). Several handles, in several processes, may share one entry.
class OpenFile {
 public:
  virtual ~OpenFile() = default;

  virtual bool IsDevice() const { return false; }
  // Device information word of IOCTL 4400h: for devices bit 7 set plus the device bits, for files
  // the drive number (0 = A) in bits 0-5.
  virtual uint16_t DeviceInfo() const { return 0; }

  virtual uint16_t Read(std::span<uint8_t> buf, uint16_t& done) = 0;
  // A write of zero bytes sets the file's length to the current position.
  virtual uint16_t Write(std::span<const uint8_t> buf, uint16_t& done) = 0;
  // origin: 0 start, 1 current, 2 end. The new position goes to pos.
  virtual uint16_t Seek(uint8_t origin, int32_t offset, uint32_t& pos) {
    (void)origin;
    (void)offset;
    pos = 0;
    return 0;
  }
  virtual uint16_t GetStamp(uint16_t& time, uint16_t& date) {
    time = 0;
    date = 0;
    return 0;
  }
  virtual uint16_t SetStamp(uint16_t time, uint16_t date) {
    (void)time;
    (void)date;
    return 0;
  }
  // The last handle to the entry was closed.
  virtual uint16_t Close() { return 0; }
};

}  // namespace pc
