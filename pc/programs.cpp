#include "pc/programs.h"

#include <algorithm>
#include <cstring>

namespace pc {

namespace {

constexpr std::string_view kTagMarker = "QVPC-PROGRAM:";
constexpr std::string_view kNotice = "This program runs on the qvpc PC.\r\n$";
constexpr uint16_t kHeaderParas = 2;

void Put16(std::vector<uint8_t>& b, size_t at, uint16_t v) {
  b[at] = static_cast<uint8_t>(v);
  b[at + 1] = static_cast<uint8_t>(v >> 8);
}

uint16_t Get16(std::span<const uint8_t> b, size_t at) {
  return static_cast<uint16_t>(b[at] | (b[at + 1] << 8));
}

}  // namespace

std::vector<uint8_t> BuildProgramFile(const ProgramInfo& info) {
  // 8086 stub at CS:IP = load segment:0, then the notice it prints, then the tag.
  constexpr uint8_t kStub[] = {
      0x0E,              // push cs
      0x1F,              // pop ds
      0xBA, 0x00, 0x00,  // mov dx, offset notice
      0xB4, 0x09,        // mov ah, 09h
      0xCD, 0x21,        // int 21h
      0xB8, 0x01, 0x4C,  // mov ax, 4C01h
      0xCD, 0x21,        // int 21h
  };
  std::string body(reinterpret_cast<const char*>(kStub), sizeof kStub);
  body += kNotice;
  body += kTagMarker;
  body += info.tag;
  body.push_back('\0');

  size_t image = std::max<size_t>(info.layout.image_bytes, body.size());
  image = (image + 15) / 16 * 16;
  size_t header = kHeaderParas * 16;
  size_t total = header + image;
  std::vector<uint8_t> file(total, 0);
  std::copy(body.begin(), body.end(), file.begin() + static_cast<std::ptrdiff_t>(header));
  Put16(file, header + 3, static_cast<uint16_t>(sizeof kStub));
  file[0] = 'M';
  file[1] = 'Z';
  Put16(file, 0x02, static_cast<uint16_t>(total % 512));
  Put16(file, 0x04, static_cast<uint16_t>((total + 511) / 512));
  Put16(file, 0x06, 0);
  Put16(file, 0x08, kHeaderParas);
  Put16(file, 0x0A, info.layout.min_extra_paras);
  Put16(file, 0x0C, info.layout.max_extra_paras);
  Put16(file, 0x0E, info.layout.ss);
  Put16(file, 0x10, info.layout.sp);
  Put16(file, 0x14, 0);
  Put16(file, 0x16, 0);
  Put16(file, 0x18, kMzHeaderBytes);
  return file;
}

std::optional<ParsedProgram> ParseProgramFile(std::span<const uint8_t> bytes) {
  if (bytes.size() < kMzHeaderBytes) return std::nullopt;
  bool mz = (bytes[0] == 'M' && bytes[1] == 'Z') || (bytes[0] == 'Z' && bytes[1] == 'M');
  if (!mz) return std::nullopt;
  ParsedProgram p;
  MzHeader& h = p.header;
  h.last_page_bytes = Get16(bytes, 0x02);
  h.pages = Get16(bytes, 0x04);
  h.relocations = Get16(bytes, 0x06);
  h.header_paras = Get16(bytes, 0x08);
  h.min_extra = Get16(bytes, 0x0A);
  h.max_extra = Get16(bytes, 0x0C);
  h.ss = Get16(bytes, 0x0E);
  h.sp = Get16(bytes, 0x10);
  h.ip = Get16(bytes, 0x14);
  h.cs = Get16(bytes, 0x16);
  h.reloc_offset = Get16(bytes, 0x18);
  uint32_t image_paras = uint32_t{h.pages} * 32;
  p.image_paras =
      image_paras > h.header_paras
          ? static_cast<uint16_t>(std::min<uint32_t>(image_paras - h.header_paras, 0xFFFF))
          : 0;
  size_t start = size_t{h.header_paras} * 16;
  if (start < bytes.size()) {
    auto img = bytes.subspan(start);
    auto it = std::search(img.begin(), img.end(), kTagMarker.begin(), kTagMarker.end());
    if (it != img.end()) {
      it += static_cast<std::ptrdiff_t>(kTagMarker.size());
      auto end = std::find(it, img.end(), uint8_t{0});
      p.tag.assign(it, end);
    }
  }
  return p;
}

}  // namespace pc
