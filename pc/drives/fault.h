#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pc/drives/dos_name.h"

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
inline constexpr size_t kFaultCallCount = 11;

enum class FaultEffect : uint8_t {
  kDosError,     // the call fails with DOS error `code`
  kDeviceError,  // the drive reports device error `code`: a critical error
  kSharing,      // another program holds the file: a sharing violation
  kLock,         // a lock violation
  kDiskFull,     // the disk is full once `bytes` more bytes have been added, or (with `nth`)
                 // from the Nth write on
  kEject,        // the medium leaves the drive as the drive's Nth counted call reaches it
};

// One --fault rule:
//   L:full-after=BYTES                 the disk holds BYTES more bytes of file data (more
//                                      once files are deleted or cut)
//   L:eject-at=N                       the medium is taken out of the drive as the drive's Nth
//                                      call (of all the kinds below together) reaches it
//   L:read:N:device=K, L:write:N:...   the Nth read (write) call on the drive gets device
//                                      error K; "N+" for the Nth and every later one
//   L:write:N:full                     the disk is full from the Nth write on
//   L:CALL:NAME:EFFECT                 CALL on a file whose name matches NAME (wildcards
//                                      allowed, any directory) gets EFFECT: error=E,
//                                      device=K, sharing or lock (the last two for open and
//                                      create); CALL is open, create, delete, rename, mkdir,
//                                      rmdir, chdir, attr or find
//   L:CALL:N:EFFECT                    the same for the Nth such call on the drive ("N+" the
//                                      Nth and later); a name of digits only is written
//                                      with its dot ("123.")
// Numbers are decimal or 0x-prefixed hex.
struct FaultRule {
  uint8_t drive = 0;  // 0 = A
  FaultCall call = FaultCall::kOpen;
  FaultEffect effect = FaultEffect::kDosError;
  DosName name;      // the pattern of a named call
  uint32_t nth = 0;  // the call number, from 1; 0 for a rule by name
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

  // Counts one call of this kind reaching the drive; returns its number among the calls of
  // its kind (1 for the first). Rules by call number look at these counts.
  uint32_t Count(FaultCall call);
  uint32_t count(FaultCall call) const { return counts_[static_cast<size_t>(call)]; }
  // Every call counted so far, all kinds together.
  uint32_t calls() const { return calls_; }
  // True right after the call at which an eject-at rule takes the medium out was counted.
  bool EjectDue() const;

  // The first rule that hits the named call in progress (counted last) on this name: by its
  // name, or by the call's number.
  const FaultRule* ForCall(FaultCall call, const DosName& name) const;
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
  bool Hits(const FaultRule& rule, uint32_t number) const {
    return rule.and_later ? number >= rule.nth : number == rule.nth;
  }

  std::vector<FaultRule> rules_;
  std::array<uint32_t, kFaultCallCount> counts_{};
  uint32_t calls_ = 0;
  std::optional<uint64_t> bytes_left_;
};

}  // namespace pc
