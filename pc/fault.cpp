#include "pc/fault.h"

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

std::vector<std::string_view> SplitFields(std::string_view text) {
  std::vector<std::string_view> fields;
  for (;;) {
    size_t colon = text.find(':');
    fields.push_back(text.substr(0, colon));
    if (colon == std::string_view::npos) return fields;
    text.remove_prefix(colon + 1);
  }
}

FaultParse Error(std::string_view text, std::string_view why) {
  return {std::nullopt, "bad --fault '" + std::string(text) + "': " + std::string(why)};
}

bool ParseValue(std::string_view field, std::string_view key, uint64_t max, uint64_t& out) {
  if (field.substr(0, key.size()) != key) return false;
  std::optional<uint64_t> value = ParseNumber(field.substr(key.size()), max);
  if (!value) return false;
  out = *value;
  return true;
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
  if (fields.size() == 2 && ParseValue(kind, "full-after=", kMaxBytes, value)) {
    rule.call = FaultCall::kWrite;
    rule.effect = FaultEffect::kDiskFull;
    rule.bytes = value;
    return {rule, {}};
  }
  if (kind == "read" || kind == "write") {
    if (fields.size() != 4) return Error(text, "expected L:" + std::string(kind) + ":N:device=K");
    rule.call = kind == "read" ? FaultCall::kRead : FaultCall::kWrite;
    std::string_view count = fields[2];
    if (!count.empty() && count.back() == '+') {
      rule.and_later = true;
      count.remove_suffix(1);
    }
    std::optional<uint64_t> nth = ParseNumber(count, kMaxBytes);
    if (!nth || *nth == 0) return Error(text, "the call number must be 1 or more");
    rule.nth = static_cast<uint32_t>(*nth);
    if (!ParseValue(fields[3], "device=", kMaxDeviceCode, value)) {
      return Error(text, "expected device=K with K from 0 to 0x14");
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
    return Error(text, "unknown rule '" + std::string(kind) +
                           "' (full-after=, read, write, open, create, delete, rename, mkdir, "
                           "rmdir, chdir, attr, find)");
  }
  if (fields.size() != 4) return Error(text, "expected L:" + std::string(kind) + ":NAME:EFFECT");
  rule.call = named->call;
  std::optional<DosName> name = ParseDosName(fields[2]);
  if (!name) return Error(text, "'" + std::string(fields[2]) + "' is not a DOS file name");
  rule.name = *name;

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
  if (rule.effect == FaultEffect::kDiskFull) {
    bytes_left_ = rule.bytes;
    return;
  }
  rules_.push_back(rule);
}

const FaultRule* DriveFaults::ForCall(FaultCall call, const DosName& name) const {
  for (const FaultRule& rule : rules_) {
    if (rule.call == call && rule.nth == 0 && MatchesPattern(rule.name, name)) return &rule;
  }
  return nullptr;
}

uint32_t DriveFaults::CountTransfer(FaultCall call) {
  return call == FaultCall::kRead ? ++reads_ : ++writes_;
}

std::optional<uint8_t> DriveFaults::TransferFault(FaultCall call, uint32_t number,
                                                  int attempt) const {
  for (const FaultRule& rule : rules_) {
    if (rule.call != call || rule.nth == 0) continue;
    if (rule.and_later ? number >= rule.nth : number == rule.nth && attempt == 0) return rule.code;
  }
  return std::nullopt;
}

void DriveFaults::GiveBackBytes(uint64_t bytes) {
  if (bytes_left_) *bytes_left_ += bytes;
}

bool DriveFaults::TakeBytes(uint64_t bytes) {
  if (!bytes_left_) return true;
  if (bytes > *bytes_left_) return false;
  *bytes_left_ -= bytes;
  return true;
}

}  // namespace pc
