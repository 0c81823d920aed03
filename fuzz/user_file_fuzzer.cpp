// The user file decoder behind qvpc inspect: the layout follows from the count and the length;
// the records are the file's fields in order, whole records only; widening a record keeps its
// fields and empties the rest.

#include <algorithm>
#include <cstdint>
#include <optional>
#include <span>

#include "convert/user_file.h"
#include "fuzz/fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> bytes(data, size);
  const std::optional<convert::UserFile> file = convert::ParseUserFile(bytes);
  QV_FUZZ_CHECK(file.has_value() == (size >= convert::kUserCountBytes));
  if (!file) return 0;
  QV_FUZZ_CHECK(file->count == static_cast<int16_t>(data[0] | data[1] << 8));
  const convert::UserFileLayout& layout = file->layout;
  if (layout.problem != convert::UserFileProblem::kNone) {
    QV_FUZZ_CHECK(file->records.empty());
    return 0;
  }
  QV_FUZZ_CHECK(layout.fields_per_record >= 1 &&
                layout.fields_per_record <= convert::kUserFieldsPerRecord);
  const size_t record_bytes = size_t(layout.fields_per_record) * convert::kUserFieldBytes;
  // The records fill the file: no room is left for another field in each.
  if (file->count > 0) {
    QV_FUZZ_CHECK(record_bytes * size_t(file->count) <= size - convert::kUserCountBytes);
    QV_FUZZ_CHECK(layout.fields_per_record == convert::kUserFieldsPerRecord ||
                  (record_bytes + convert::kUserFieldBytes) * size_t(file->count) >
                      size - convert::kUserCountBytes);
  }
  QV_FUZZ_CHECK(file->records.size() == size_t(file->count));

  const uint8_t* at = data + convert::kUserCountBytes;
  for (const auto& record : file->records) {
    QV_FUZZ_CHECK(record.size() == size_t(layout.fields_per_record));
    const convert::UserRecord wide = convert::WidenUserRecord({at, record_bytes});
    QV_FUZZ_CHECK(std::equal(wide.begin(), wide.begin() + record_bytes, at));
    QV_FUZZ_CHECK(
        std::all_of(wide.begin() + record_bytes, wide.end(), [](uint8_t b) { return b == 0; }));
    for (const convert::UserField& field : record) {
      QV_FUZZ_CHECK(std::equal(field.begin(), field.end(), at));
      at += convert::kUserFieldBytes;
    }
  }
  return 0;
}
