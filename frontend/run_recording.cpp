#include "frontend/run_recording.h"

#include <filesystem>
#include <system_error>

#include "pc/machine.h"

namespace frontend {

RunRecording::RunRecording(bool keys, bool cast, std::optional<int64_t> unix_time,
                           const std::string& title, std::function<int64_t()> now_us)
    : now_us_(std::move(now_us)), start_us_(now_us_()) {
  if (keys) keys_.emplace("keys typed at the terminal in " + title + "; replay with --keys");
  if (cast) cast_.emplace(unix_time, title);
}

void RunRecording::Shown(const ScreenModel& screen) {
  if (cast_) cast_->Frame(now_us_() - start_us_, screen);
}

void RunRecording::Ended(const ScreenModel& screen) {
  Shown(screen);
  if (cast_) cast_->End(screen);
}

void RunRecording::Waiting(const ScreenModel& screen) {
  Shown(screen);
  if (keys_) keys_->Waiting(TellingLine(screen));
}

void RunRecording::Key(uint16_t key, bool ahead) {
  if (keys_) keys_->Key(key, ahead);
}

void RunRecording::MediumChanged(char drive, const std::string& host_path) {
  // Whole paths: a key script's relative paths are taken from its own folder.
  std::error_code ec;
  std::string whole =
      host_path.empty() ? host_path : std::filesystem::absolute(host_path, ec).string();
  if (keys_) keys_->MediumChanged(drive, ec ? host_path : whole);
}

uint16_t WatchedKeySource::WaitForKey(pc::KeyboardBios& kb) {
  watcher_.Waiting(CaptureScreen(machine_));
  return inner_->WaitForKey(kb);
}

}  // namespace frontend
