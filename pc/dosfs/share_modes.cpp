#include "pc/dosfs/share_modes.h"

#include <string_view>

namespace pc {

namespace {

// Rows: the first open, columns: the second, each as sharing mode (compatibility, deny all,
// deny write, deny read, deny none) times access (read, write, read/write).
// Y allowed, N sharing violation, C sharing violation through INT 24h, 1 allowed when the file
// is read-only else N, 2 allowed when the file is read-only else C.
constexpr std::string_view kTable[15] = {
    "YYYNNN1NNNNN1NN",  // compatibility read
    "YYYNNNNNNNNNNNN",  // compatibility write
    "YYYNNNNNNNNNNNN",  // compatibility read/write
    "CCCNNNNNNNNNNNN",  // deny all read
    "CCCNNNNNNNNNNNN",  // deny all write
    "CCCNNNNNNNNNNNN",  // deny all read/write
    "2CCNNNYNNNNNYNN",  // deny write read
    "CCCNNNNNNYNNYNN",  // deny write write
    "CCCNNNNNNNNNYNN",  // deny write read/write
    "CCCNNNNYNNNNNYN",  // deny read read
    "CCCNNNNNNNYNNYN",  // deny read write
    "CCCNNNNNNNNNNYN",  // deny read read/write
    "2CCNNNYYYNNNYYY",  // deny none read
    "CCCNNNNNNYYYYYY",  // deny none write
    "CCCNNNNNNNNNYYY",  // deny none read/write
};

}  // namespace

ShareVerdict CheckSharing(uint8_t first_sharing, uint8_t first_access, uint8_t second_sharing,
                          uint8_t second_access, bool file_read_only) {
  if (first_sharing > 4 || second_sharing > 4 || first_access > 2 || second_access > 2) {
    return ShareVerdict::kDeny;
  }
  const char cell = kTable[first_sharing * 3 + first_access][second_sharing * 3 + second_access];
  switch (cell) {
    case 'Y':
      return ShareVerdict::kAllow;
    case 'C':
      return ShareVerdict::kCritical;
    case '1':
      return file_read_only ? ShareVerdict::kAllow : ShareVerdict::kDeny;
    case '2':
      return file_read_only ? ShareVerdict::kAllow : ShareVerdict::kCritical;
    default:
      return ShareVerdict::kDeny;
  }
}

}  // namespace pc
