// Pictures of the screen written as PNG files.
#pragma once

#include <string>

#include "frontend/screen/screen_picture.h"

namespace frontend {

// Writes `image` as an 8-bit RGB PNG. Returns an error message, empty on success.
std::string WritePng(const std::string& path, const RgbImage& image);

}  // namespace frontend
