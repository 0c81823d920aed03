#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pc/dos_name.h"

namespace pc {

// The DOS calls a fault rule can aim at.
enum class FaultCall : uint8_t {
  kOpen,
  kCreate,
  kDelete,
  kRename,
  kMkdir,
  kRmdir,
  kChdir,
  kAttr,
  kFind,
  kRead,
  kWrite,
};

enum class FaultEffect : uint8_t {
  kDosError,     // the call fails with DOS error `code`
  kDeviceError,  // the drive reports device error `code`: a critical error
  kSharing,      // another program holds the file: a sharing violation
  kLock,         // a lock violation
  kDiskFull,     // the disk is full once `bytes` more bytes have been added
};

// One --fault rule:
//   L:full-after=BYTES                 the disk holds BYTES more bytes of file data (more
//                                      once files are deleted or cut)
//   L:read:N:device=K, L:write:N:...   the Nth read (write) call on the drive gets device
//                                      error K; "N+" for the Nth and every later one
//   L:CALL:NAME:EFFECT                 CALL on a file whose name matches NAME (wildcards
//                                      allowed, any directory) gets EFFECT: error=E,
//                                      device=K, sharing or lock (the last two for open and
//                                      create); CALL is open, create, delete, rename, mkdir,
//                                      rmdir, chdir, attr or find
// Numbers are decimal or 0x-prefixed hex.
struct FaultRule {
  uint8_t drive = 0;  // 0 = A
  FaultCall call = FaultCall::kOpen;
  FaultEffect effect = FaultEffect::kDosError;
  DosName name;      // the pattern of a named call
  uint32_t nth = 0;  // read and write: the call number, from 1
  bool and_later = false;
  uint64_t bytes = 0;  // disk full
  uint8_t code = 0;    // DOS error or device error code
};

struct FaultParse {
  std::optional<FaultRule> rule;
  std::string error;
};

FaultParse ParseFault(std::string_view text);

// The fault rules of one drive and what they have counted so far.
class DriveFaults {
 public:
  void Add(const FaultRule& rule);

  // The first named rule that hits this call on this name.
  const FaultRule* ForCall(FaultCall call, const DosName& name) const;

  // Counts one read or write call; returns its number (1 for the first).
  uint32_t CountTransfer(FaultCall call);
  // The device error due for transfer `number` on this attempt (0 the first, retries after).
  // A rule for one call number hits its first attempt only, so a retry goes through.
  std::optional<uint8_t> TransferFault(FaultCall call, uint32_t number, int attempt) const;

  // Room left by a full-after rule; nullopt when the drive has none.
  std::optional<uint64_t> bytes_left() const { return bytes_left_; }
  // Takes room for a write; false (and nothing taken) when it does not fit.
  bool TakeBytes(uint64_t bytes);
  // Room that a file gave back when it was deleted or cut short, as on a real disk.
  void GiveBackBytes(uint64_t bytes);

 private:
  std::vector<FaultRule> rules_;
  uint32_t reads_ = 0;
  uint32_t writes_ = 0;
  std::optional<uint64_t> bytes_left_;
};

}  // namespace pc
