/*
 * Encodes an RGB image through libpng's simplified API and turns its failure into the CannotWrite
 * wording.
 */
#include "frontend/png_file.h"

#include <png.h>

#include "frontend/output_file.h"

namespace frontend {

std::string WritePng(const std::string& path, const RgbImage& image) {
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  png.width = static_cast<png_uint_32>(image.width);
  png.height = static_cast<png_uint_32>(image.height);
  png.format = PNG_FORMAT_RGB;
  // The stride is in bytes, three per pixel with no row padding: width 640 gives 1920.
  if (png_image_write_to_file(&png, path.c_str(), 0, image.rgb.data(), image.width * 3, nullptr) ==
      0) {
    std::string message = png.message;
    png_image_free(&png);
    return CannotWrite(path, message);
  }
  return "";
}

}  // namespace frontend
