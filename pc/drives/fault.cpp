/*
 * Turns the text of a --fault rule into a FaultRule, and keeps for one drive the rules and
 * counters that decide which call fails. The parser splits at colons, reads the drive letter, then
 * branches on the second field; bad text yields a message and no rule. At run time Count must come
 * first, since ForCall and EjectDue compare their rules with its counters. Disk-full rules act
 * through a byte budget, bytes_left_, that TakeBytes draws on and GiveBackBytes refills.
 */
#include "pc/drives/fault.h"

#include <algorithm>
#include <charconv>

namespace pc {

namespace {

struct CallName {
  std::string_view text;
  FaultCall call;
};

constexpr CallName kNamedCalls[] = {
    {"open", FaultCall::kOpen},     {"create", FaultCall::kCreate}, {"delete", FaultCall::kDelete},
    {"rename", FaultCall::kRename}, {"mkdir", FaultCall::kMkdir},   {"rmdir", FaultCall::kRmdir},
    {"chdir", FaultCall::kChdir},   {"attr", FaultCall::kAttr},     {"find", FaultCall::kFind},
};

constexpr uint64_t kMaxBytes = 0xFFFFFFFF;
constexpr uint8_t kMaxDeviceCode = 0x14;

// Takes the whole text or nothing: from_chars must stop at the very end, so "12x" and "123." give
// nullopt, as do a minus sign and a value above `max`.
std::optional<uint64_t> ParseNumber(std::string_view text, uint64_t max) {
  int base = 10;
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    text.remove_prefix(2);
    base = 16;
  }
  if (text.empty()) return std::nullopt;
  uint64_t value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, base);
  if (ec != std::errc{} || end != text.data() + text.size() || value > max) return std::nullopt;
  return value;
}

// N colons give N+1 fields, so empty text still gives one empty field. The views point into the
// caller's text, which must outlive them.
std::vector<std::string_view> SplitFields(std::string_view text) {
  std::vector<std::string_view> fields;
  for (;;) {
    size_t colon = text.find(':');
    fields.push_back(text.substr(0, colon));
    if (colon == std::string_view::npos) return fields;
    text.remove_prefix(colon + 1);
  }
}

std::string Quoted(std::string_view text) {
  return "\"" + std::string(text) + "\"";
}

FaultParse Error(std::string_view text, std::string_view why) {
  return {std::nullopt, "bad --fault " + Quoted(text) + ": " + std::string(why)};
}

// False means either another key or a bad number, and `out` then keeps its value, so ParseFault
// can try one key after another on the same field.
bool ParseValue(std::string_view field, std::string_view key, uint64_t max, uint64_t& out) {
  if (field.substr(0, key.size()) != key) return false;
  std::optional<uint64_t> value = ParseNumber(field.substr(key.size()), max);
  if (!value) return false;
  out = *value;
  return true;
}

enum class CallNumber : uint8_t { kName, kNumber, kZero };

// A call number, "N" or "N+", into rule.nth and rule.and_later; anything else is a name.
CallNumber ParseCallNumber(std::string_view field, FaultRule& rule) {
  // The plus comes off before the number is read: "3+" gives nth 3 with and_later set, and "0+" is
  // kZero. The rule is changed only for kNumber.
  const bool and_later = !field.empty() && field.back() == '+';
  if (and_later) field.remove_suffix(1);
  std::optional<uint64_t> nth = ParseNumber(field, kMaxBytes);
  if (!nth) return CallNumber::kName;
  if (*nth == 0) return CallNumber::kZero;
  rule.nth = static_cast<uint32_t>(*nth);
  rule.and_later = and_later;
  return CallNumber::kNumber;
}

}  // namespace

FaultParse ParseFault(std::string_view text) {
  std::vector<std::string_view> fields = SplitFields(text);
  if (fields.size() < 2 || fields[0].size() != 1) {
    return Error(text, "expected a drive letter and a colon first");
  }
  const char letter = fields[0][0];
  FaultRule rule;
  if (letter >= 'A' && letter <= 'Z') {
    rule.drive = static_cast<uint8_t>(letter - 'A');
  } else if (letter >= 'a' && letter <= 'z') {
    rule.drive = static_cast<uint8_t>(letter - 'a');
  } else {
    return Error(text, "expected a drive letter and a colon first");
  }

  const std::string_view kind = fields[1];
  uint64_t value = 0;
  // nth stays 0 here, which is how Add tells a byte budget from a full rule tied to a write
  // number.
  if (fields.size() == 2 && ParseValue(kind, "full-after=", kMaxBytes, value)) {
    rule.call = FaultCall::kWrite;
    rule.effect = FaultEffect::kDiskFull;
    rule.bytes = value;
    return {rule, {}};
  }
  if (fields.size() == 2 && ParseValue(kind, "eject-at=", kMaxBytes, value) && value != 0) {
    // `call` keeps its default, since EjectDue goes by the total of calls and not by their kind.
    rule.effect = FaultEffect::kEject;
    rule.nth = static_cast<uint32_t>(value);
    return {rule, {}};
  }
  if (kind == "read" || kind == "write") {
    if (fields.size() != 4) return Error(text, "expected L:" + std::string(kind) + ":N:device=K");
    rule.call = kind == "read" ? FaultCall::kRead : FaultCall::kWrite;
    if (ParseCallNumber(fields[2], rule) != CallNumber::kNumber) {
      return Error(text, "the call number must be 1 or more");
    }
    if (rule.call == FaultCall::kWrite && fields[3] == "full") {
      rule.effect = FaultEffect::kDiskFull;
      return {rule, {}};
    }
    if (!ParseValue(fields[3], "device=", kMaxDeviceCode, value)) {
      return Error(text, rule.call == FaultCall::kWrite
                             ? "expected device=K with K from 0 to 0x14, or full"
                             : "expected device=K with K from 0 to 0x14");
    }
    rule.effect = FaultEffect::kDeviceError;
    rule.code = static_cast<uint8_t>(value);
    return {rule, {}};
  }

  const CallName* named = nullptr;
  for (const CallName& call : kNamedCalls) {
    if (call.text == kind) named = &call;
  }
  if (named == nullptr) {
    return Error(text, "unknown rule " + Quoted(kind) +
                           " (full-after=, eject-at=, read, write, open, create, delete, "
                           "rename, mkdir, rmdir, chdir, attr, find)");
  }
  if (fields.size() != 4) return Error(text, "expected L:" + std::string(kind) + ":NAME:EFFECT");
  rule.call = named->call;
  switch (ParseCallNumber(fields[2], rule)) {
    case CallNumber::kNumber:
      break;
    case CallNumber::kZero:
      return Error(text, "the call number must be 1 or more");
    case CallNumber::kName: {
      std::optional<DosName> name = ParseDosName(fields[2]);
      if (!name) return Error(text, Quoted(fields[2]) + " is not a DOS file name");
      rule.name = *name;
      break;
    }
  }

  // A zero is refused for error= but accepted for device=, where 0 is a code like the others.
  const std::string_view effect = fields[3];
  if (effect == "sharing" || effect == "lock") {
    if (rule.call != FaultCall::kOpen && rule.call != FaultCall::kCreate) {
      return Error(text, "sharing and lock apply to open and create only");
    }
    rule.effect = effect == "sharing" ? FaultEffect::kSharing : FaultEffect::kLock;
  } else if (ParseValue(effect, "error=", 0xFF, value) && value != 0) {
    rule.effect = FaultEffect::kDosError;
    rule.code = static_cast<uint8_t>(value);
  } else if (ParseValue(effect, "device=", kMaxDeviceCode, value)) {
    rule.effect = FaultEffect::kDeviceError;
    rule.code = static_cast<uint8_t>(value);
  } else {
    return Error(text, "expected error=E (1-255), device=K (0-0x14), sharing or lock");
  }
  return {rule, {}};
}

void DriveFaults::Add(const FaultRule& rule) {
  // A full-after rule becomes the budget itself and is not stored; a second one replaces what is
  // left of the first.
  if (rule.effect == FaultEffect::kDiskFull && rule.nth == 0) {
    bytes_left_ = rule.bytes;
    return;
  }
  rules_.push_back(rule);
}

uint32_t DriveFaults::Count(FaultCall call) {
  ++calls_;
  const uint32_t number = ++counts_[static_cast<size_t>(call)];
  for (const FaultRule& rule : rules_) {
    // A full rule acts at count time by emptying the budget, so a TakeBytes for that same write
    // already fails. With write:2:full, room given back later can serve write 3; with 2+ the
    // budget is emptied again at each later write.
    if (rule.effect == FaultEffect::kDiskFull && rule.call == call && Hits(rule, number)) {
      bytes_left_ = 0;
    }
  }
  return number;
}

bool DriveFaults::EjectDue() const {
  return std::any_of(rules_.begin(), rules_.end(), [this](const FaultRule& rule) {
    // Equality with the running total makes this true only until the next Count.
    return rule.effect == FaultEffect::kEject && rule.nth == calls_;
  });
}

const FaultRule* DriveFaults::ForCall(FaultCall call, const DosName& name) const {
  for (const FaultRule& rule : rules_) {
    if (rule.call != call || rule.effect == FaultEffect::kDiskFull ||
        rule.effect == FaultEffect::kEject) {
      continue;
    }
    // The first match in the order of adding wins. A numbered rule reads the current count, so
    // Count has to run before this. The pointer leads into rules_ and may dangle after another
    // Add.
    if (rule.nth == 0 ? MatchesPattern(rule.name, name) : Hits(rule, count(call))) return &rule;
  }
  return nullptr;
}

std::optional<uint8_t> DriveFaults::TransferFault(FaultCall call, uint32_t number,
                                                  int attempt) const {
  for (const FaultRule& rule : rules_) {
    if (rule.call != call || rule.nth == 0 || rule.effect != FaultEffect::kDeviceError) continue;
    // A retry passes the same `number` with a higher `attempt`: read:3 fails attempt 0 and lets
    // attempt 1 through, while read:3+ fails both.
    if (Hits(rule, number) && (rule.and_later || attempt == 0)) return rule.code;
  }
  return std::nullopt;
}

void DriveFaults::GiveBackBytes(uint64_t bytes) {
  if (bytes_left_) *bytes_left_ += bytes;
}

bool DriveFaults::TakeBytes(uint64_t bytes) {
  if (!bytes_left_) return true;
  // Compared before subtracting, since the unsigned budget would wrap round below zero.
  if (bytes > *bytes_left_) return false;
  *bytes_left_ -= bytes;
  return true;
}

}  // namespace pc
