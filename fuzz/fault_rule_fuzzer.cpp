// --fault rules: every text gives a rule or an error, never both; a rule written back in the
// rule syntax parses to the same rule.

#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/fuzz_check.h"
#include "pc/drives/fault.h"

namespace {

std::string CallText(pc::FaultCall call) {
  switch (call) {
    case pc::FaultCall::kOpen:
      return "open";
    case pc::FaultCall::kCreate:
      return "create";
    case pc::FaultCall::kDelete:
      return "delete";
    case pc::FaultCall::kRename:
      return "rename";
    case pc::FaultCall::kMkdir:
      return "mkdir";
    case pc::FaultCall::kRmdir:
      return "rmdir";
    case pc::FaultCall::kChdir:
      return "chdir";
    case pc::FaultCall::kAttr:
      return "attr";
    case pc::FaultCall::kFind:
      return "find";
    case pc::FaultCall::kRead:
      return "read";
    case pc::FaultCall::kWrite:
      return "write";
  }
  return "?";
}

// The rule in --fault syntax. A name pattern is written with its '?'s, which match the same.
std::string RuleText(const pc::FaultRule& rule) {
  std::string text = std::string(1, static_cast<char>('A' + rule.drive)) + ":";
  if (rule.effect == pc::FaultEffect::kEject) return text + "eject-at=" + std::to_string(rule.nth);
  if (rule.effect == pc::FaultEffect::kDiskFull && rule.nth == 0)
    return text + "full-after=" + std::to_string(rule.bytes);
  text += CallText(rule.call) + ":";
  const std::string number = std::to_string(rule.nth) + (rule.and_later ? "+" : "");
  if (rule.effect == pc::FaultEffect::kDiskFull) return text + number + ":full";
  if (rule.call == pc::FaultCall::kRead || rule.call == pc::FaultCall::kWrite) {
    return text + number + ":device=" + std::to_string(rule.code);
  }
  // A name that reads as a number is written with its dot.
  std::string name = rule.name.ToString();
  if (name.find('.') == std::string::npos) name += ".";
  text += (rule.nth != 0 ? number : name) + ":";
  switch (rule.effect) {
    case pc::FaultEffect::kDosError:
      return text + "error=" + std::to_string(rule.code);
    case pc::FaultEffect::kDeviceError:
      return text + "device=" + std::to_string(rule.code);
    case pc::FaultEffect::kSharing:
      return text + "sharing";
    case pc::FaultEffect::kLock:
      return text + "lock";
    case pc::FaultEffect::kDiskFull:
    case pc::FaultEffect::kEject:
      break;
  }
  return text;
}

bool Same(const pc::FaultRule& a, const pc::FaultRule& b) {
  return a.drive == b.drive && a.call == b.call && a.effect == b.effect && a.name == b.name &&
         a.nth == b.nth && a.and_later == b.and_later && a.bytes == b.bytes && a.code == b.code;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const pc::FaultParse parse = pc::ParseFault(text);
  QV_FUZZ_CHECK(parse.rule.has_value() != !parse.error.empty());
  if (!parse.rule) return 0;
  const pc::FaultRule& rule = *parse.rule;
  QV_FUZZ_CHECK(rule.drive < 26);
  const std::string written = RuleText(rule);
  const pc::FaultParse again = pc::ParseFault(written);
  QV_FUZZ_CHECK(again.rule.has_value());
  QV_FUZZ_CHECK(Same(*again.rule, rule));
  return 0;
}
