#pragma once

namespace convert {

// The two generations of the product's data files: the earlier one, which the conversion reads,
// and the current one, which the product reads.
enum class DataFormat { kEarlier, kCurrent };

inline constexpr const char* FormatName(DataFormat format) {
  return format == DataFormat::kEarlier ? "earlier" : "current";
}

}  // namespace convert
