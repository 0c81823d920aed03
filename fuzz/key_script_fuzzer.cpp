// Key scripts: every text parses to steps or to an error, never both; the steps' lines lie in
// the text; a blank line put in front moves every step one line down and changes nothing else;
// the steps written again by the recorder's KeyScriptWriter parse to the same steps.

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/fuzz_check.h"
#include "world/key_script.h"
#include "world/key_script_writer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const world::KeyScriptResult result = world::ParseKeyScript(text);
  QV_FUZZ_CHECK(result.error.empty() || result.steps.empty());
  QV_FUZZ_CHECK(result.error.empty() || result.error.starts_with("line "));

  const int lines = 1 + static_cast<int>(std::count(text.begin(), text.end(), '\n'));
  int last_line = 1;
  for (const world::ScriptStep& step : result.steps) {
    QV_FUZZ_CHECK(step.line >= last_line && step.line <= lines);
    last_line = step.line;
    if (step.kind == world::ScriptStep::Kind::kInsert ||
        step.kind == world::ScriptStep::Kind::kEject) {
      QV_FUZZ_CHECK(step.drive >= 'A' && step.drive <= 'Z');
    }
    if (step.kind == world::ScriptStep::Kind::kInsert ||
        step.kind == world::ScriptStep::Kind::kDump) {
      QV_FUZZ_CHECK(!step.arg.empty());
    }
  }

  const world::KeyScriptResult moved = world::ParseKeyScript("\n" + std::string(text));
  QV_FUZZ_CHECK(moved.error.empty() == result.error.empty());
  QV_FUZZ_CHECK(moved.steps.size() == result.steps.size());
  for (size_t i = 0; i < moved.steps.size(); ++i) {
    const world::ScriptStep& a = result.steps[i];
    const world::ScriptStep& b = moved.steps[i];
    QV_FUZZ_CHECK(a.kind == b.kind && a.key == b.key && a.drive == b.drive && a.arg == b.arg &&
                  a.line + 1 == b.line);
  }

  // What `qvpc run --record` would write for these steps (it records no dumps).
  world::KeyScriptWriter writer("fuzz");
  for (const world::ScriptStep& step : result.steps) {
    switch (step.kind) {
      case world::ScriptStep::Kind::kKey:
      case world::ScriptStep::Kind::kAhead:
        writer.Key(step.key, step.kind == world::ScriptStep::Kind::kAhead);
        break;
      case world::ScriptStep::Kind::kInsert:
        writer.MediumChanged(step.drive, step.arg);
        break;
      case world::ScriptStep::Kind::kEject:
        writer.MediumChanged(step.drive, "");
        break;
      case world::ScriptStep::Kind::kDump:
        break;
    }
  }
  const world::KeyScriptResult written = world::ParseKeyScript(writer.Text());
  QV_FUZZ_CHECK(written.error.empty());
  size_t i = 0;
  for (const world::ScriptStep& step : result.steps) {
    if (step.kind == world::ScriptStep::Kind::kDump) continue;
    QV_FUZZ_CHECK(i < written.steps.size());
    const world::ScriptStep& again = written.steps[i++];
    QV_FUZZ_CHECK(again.kind == step.kind && again.key == step.key && again.drive == step.drive &&
                  again.arg == step.arg);
  }
  QV_FUZZ_CHECK(i == written.steps.size());
  return 0;
}
