#pragma once

// Test support: reads a medium's file in a test of the media. Header-only, for test binaries.

#include <gtest/gtest.h>

#include <cstdint>
#include <span>
#include <string>

#include "pc/drives/medium.h"

namespace harness {

// Up to `count` bytes of a medium's file from `offset`: as many as the read gives, and a test
// failure when the read fails.
inline std::string ReadMediumFile(pc::MediumFile& file, uint32_t offset, size_t count) {
  std::string bytes(count, '\0');
  pc::MediumResult<uint32_t> r =
      file.Read(offset, std::span(reinterpret_cast<uint8_t*>(bytes.data()), count));
  if (!r.ok()) ADD_FAILURE() << "reading " << count << " bytes at " << offset << " failed";
  bytes.resize(r.ok() ? r.value : 0);
  return bytes;
}

}  // namespace harness
