/*
 * Gives DOS character devices the OpenFile interface, so handle calls reach them as they reach
 * files. The console sends output one character at a time through the video interrupt and gathers
 * input a line at a time, keeping what a short read leaves for the next one. Echoed keys take the
 * same path as program output, so they land in the transcript too.
 */
#include "pc/kernel/devices.h"

#include <string>

namespace pc {

namespace {

class ConsoleDevice : public OpenFile {
 public:
  explicit ConsoleDevice(ConsoleContext context) : c_(std::move(context)) {}
  bool IsDevice() const override { return true; }
  uint16_t DeviceInfo() const override { return 0x80D3; }  // device, console in and out

  uint16_t Write(std::span<const uint8_t> buf, uint16_t& done) override {
    for (uint8_t c : buf) {
      c_.transcript.push_back(static_cast<char>(c));
      // The space is printed before the column is tested, so a tab always moves the cursor: from
      // column 5 it prints three spaces, from column 8 eight.
      if (c == '\t') {
        do Put(' ');
        while (c_.video.CursorPos(c_.video.active_page()).second % 8 != 0);
      } else {
        Put(c);
      }
    }
    done = static_cast<uint16_t>(buf.size());
    return 0;
  }

  uint16_t Read(std::span<uint8_t> buf, uint16_t& done) override {
    // A cooked read hands out a line typed up to Enter, then its CR LF.
    if (pending_.empty()) {
      std::string line;
      for (;;) {
        Regs k;
        c_.interrupt(0x16, k);
        uint8_t c = k.al();
        if (c == 13) break;
        if (c == 8) {
          if (!line.empty()) {
            line.pop_back();
            Echo("\b \b");
          }
          continue;
        }
        // Keys without a character arrive as 0 and are dropped. At 126 characters only Backspace
        // and Enter still act, which keeps the line with its CR LF within 128 bytes.
        if (c == 0 || line.size() >= 126) continue;
        line.push_back(static_cast<char>(c));
        Echo(std::string(1, static_cast<char>(c)));
      }
      Echo("\r\n");
      pending_ = line + "\r\n";
    }
    // A small buffer takes the line in pieces: "abc" is held as 5 bytes, and reads of 2 return 2,
    // 2 and 1 before another line is typed.
    size_t n = std::min(buf.size(), pending_.size());
    for (size_t i = 0; i < n; ++i) buf[i] = static_cast<uint8_t>(pending_[i]);
    pending_.erase(0, n);
    done = static_cast<uint16_t>(n);
    return 0;
  }

 private:
  void Put(uint8_t c) {
    Regs r;
    r.set_ah(0x0E);
    r.set_al(c);
    c_.interrupt(0x10, r);
  }
  void Echo(const std::string& s) {
    uint16_t done = 0;
    Write(std::span(reinterpret_cast<const uint8_t*>(s.data()), s.size()), done);
  }

  ConsoleContext c_;
  std::string pending_;
};

class NullDevice : public OpenFile {
 public:
  explicit NullDevice(uint16_t info) : info_(info) {}
  bool IsDevice() const override { return true; }
  uint16_t DeviceInfo() const override { return info_; }
  uint16_t Read(std::span<uint8_t>, uint16_t& done) override {
    done = 0;
    return 0;
  }
  uint16_t Write(std::span<const uint8_t> buf, uint16_t& done) override {
    done = static_cast<uint16_t>(buf.size());
    return 0;
  }

 private:
  uint16_t info_;
};

}  // namespace

std::shared_ptr<OpenFile> MakeConsoleDevice(ConsoleContext context) {
  return std::make_shared<ConsoleDevice>(std::move(context));
}

std::shared_ptr<OpenFile> MakeNullDevice(uint16_t device_info) {
  return std::make_shared<NullDevice>(device_info);
}

}  // namespace pc
