#include "web/engine.h"

#include "frontend/screen/screen_dump.h"
#include "frontend/screen/screen_model.h"
#include "frontend/screen/screen_picture.h"
#include "pc/dosfs/dos_file_calls.h"
#include "pc/drives/drive.h"
#include "pc/drives/fat_image.h"
#include "pc/kernel/kernel.h"
#include "world/json_string.h"
#include "world/key_script.h"
#include "world/standard_programs.h"

namespace web {

namespace {

// A program at work calls an interrupt thousands of times a millisecond: the clock is read only
// at every this many calls.
constexpr int kActivityCallsPerClockCheck = 256;

std::string JsonList(const std::vector<std::string>& lines) {
  std::string out = "[";
  for (size_t i = 0; i < lines.size(); ++i) out += (i ? "," : "") + world::JsonString(lines[i]);
  return out + "]";
}

frontend::FolderSnapshot SnapshotImage(const std::string& image) {
  pc::FatImageOpen opened = pc::OpenFatImage(image, {true, 0});
  return opened.medium ? frontend::SnapshotMedium(*opened.medium) : frontend::FolderSnapshot{};
}

// The built-in disks under the names the native key scripts give them.
bool SameMedium(std::string_view asked, std::string_view known) {
  auto bare = [](std::string_view name) {
    constexpr std::string_view kImage = ".img";
    if (name.size() > kImage.size() && name.substr(name.size() - kImage.size()) == kImage)
      name.remove_suffix(kImage.size());
    return name;
  };
  return bare(asked) == bare(known);
}

}  // namespace

std::string Engine::LoadFont(std::span<const uint8_t> psf) {
  frontend::FontResult result = frontend::ParsePsfFont(psf);
  if (!result.font) return result.error;
  font_ = std::move(result.font);
  return {};
}

void Engine::SetDrive(char letter, bool floppy, std::string image, std::string name) {
  std::optional<uint8_t> index = pc::DriveIndex(letter);
  if (!index) return;
  if (!image.empty()) names_[image] = name;
  drives_[*index] = {true, floppy, std::move(image), std::move(name)};
}

void Engine::AddMedium(std::string name, std::string image) {
  names_[image] = name;
  // A name given again is the newer disk.
  std::erase_if(media_, [&name](const auto& medium) { return medium.first == name; });
  media_.emplace_back(std::move(name), std::move(image));
}

std::string Engine::Prepare(const RunRequest& request) {
  if (running_) return "a run is going on";
  std::optional<pc::Adapter> adapter = pc::AdapterFromName(request.adapter);
  if (!adapter) return "no adapter " + request.adapter;
  world::KeyScriptResult script;
  if (!request.script.empty()) {
    script = world::ParseKeyScript(request.script);
    if (!script.error.empty()) return script.error;
  }
  request_ = request;
  started_ms_ = hooks_.now_ms ? hooks_.now_ms() : 0;
  keys_.reset();
  files_ = nullptr;
  machine_.reset();
  writer_.reset();
  summary_.clear();

  pc::MachineConfig config;
  config.adapter = *adapter;
  config.real_time_clock = request.real_time;
  machine_ = std::make_unique<pc::Machine>(config, world::StandardPrograms());
  pc::BootDos(*machine_);
  pc::DriveTable table;  // images only: a page has no host folders
  std::optional<uint8_t> first;
  before_.clear();
  for (uint8_t i = 0; i < drives_.size(); ++i) {
    const DriveSetup& d = drives_[i];
    if (!d.present) continue;
    if (!first) first = i;
    pc::DriveConfig c;
    c.kind = d.floppy ? pc::DriveKind::kFloppy : pc::DriveKind::kHard;
    c.path = d.image;
    if (std::string error = table.Configure(static_cast<char>('A' + i), c); !error.empty())
      return error;
    if (!d.floppy) before_.push_back(SnapshotImage(d.image));
  }
  std::optional<uint8_t> current = request.command.size() >= 2 && request.command[1] == ':'
                                       ? pc::DriveIndex(request.command[0])
                                       : first;
  if (!current || !table.Find(*current)) return "no drive for " + request.command;
  files_ = pc::DosFileCalls::Install(*machine_, std::move(table), *current);

  std::shared_ptr<world::ScriptKeySource> played;
  if (!script.steps.empty()) {
    world::ScriptKeySource::Actions actions;
    actions.insert = [this](char drive, const std::string& name) {
      return InsertNamed(drive, name);
    };
    actions.eject = [this](char drive) { return Eject(drive); };
    actions.dump = [](const std::string&) {};
    played = std::make_shared<world::ScriptKeySource>(std::move(script.steps), actions);
  }
  PageKeySource::Hooks key_hooks;
  key_hooks.suspend = hooks_.wait_for_key;
  key_hooks.waiting = hooks_.screen_changed;
  key_hooks.buffer_full = [this] {
    if (hooks_.tone) hooks_.tone(896, 100);  // the keyboard's beep for a key that was lost
  };
  keys_ = std::make_shared<PageKeySource>(std::move(key_hooks), std::move(played));
  if (request.record) {
    writer_.emplace("keys typed in the web page; replay with qvpc run --keys FILE " +
                    request.command);
    keys_->Record(&*writer_);
    keys_->SetTellingLine(
        [this] { return frontend::TellingLine(frontend::CaptureScreen(*machine_)); });
  }
  machine_->keyboard().SetSource(keys_);
  machine_->SetActivityHook([this] { OnActivity(); });
  machine_->SetRealTimeWait([this](uint64_t us) { OnRealTimeWait(us); });
  machine_->speaker().SetToneSink([this](const pc::Tone& t) { OnTone(t); });
  return {};
}

void Engine::Run() {
  if (!machine_ || running_) return;
  running_ = true;
  next_slice_ms_ = hooks_.now_ms ? hooks_.now_ms() + kSliceMs : 0;
  std::string ended = "exit", error;
  int exit = 0;
  try {
    pc::ExecResult res = pc::KernelOf(*machine_).RunCommand(request_.command);
    if (res.error != 0) {
      ended = "error";
      exit = 255;
      error = "cannot load " + request_.command + " (DOS error " + std::to_string(res.error) + ")";
    } else {
      exit = res.code;
    }
  } catch (const RunStopped&) {
    ended = "stopped";
    exit = 255;
    error = "the run was stopped";
  } catch (const pc::KeysRanOut&) {
    ended = "keys-ran-out";
    exit = 255;
    error = "the key script ran out while the program waited for a key";
  } catch (const std::exception& e) {
    ended = "error";
    exit = 255;
    error = e.what();
  }
  Finish(ended, exit, error);
}

void Engine::Finish(const std::string& ended, int exit, const std::string& error) {
  running_ = false;
  const double run_ms = hooks_.now_ms ? hooks_.now_ms() - started_ms_ : 0;
  std::string script_error = keys_ ? keys_->script_error() : std::string();
  std::string all_errors = error;
  if (!script_error.empty()) all_errors += (all_errors.empty() ? "" : "; ") + script_error;
  std::vector<std::string> drives;
  size_t hard = 0;
  for (uint8_t i = 0; i < drives_.size(); ++i) {
    const DriveSetup& d = drives_[i];
    if (!d.present || d.floppy || hard >= before_.size()) continue;
    const char letter = static_cast<char>('A' + i);
    std::vector<std::string> changes =
        frontend::DescribeChanges(letter, before_[hard++], SnapshotImage(d.image));
    if (changes.empty()) {
      drives.push_back("Nothing changed on " + std::string(1, letter) + ":.");
      continue;
    }
    drives.push_back("On " + std::string(1, letter) + ":");
    for (const std::string& c : changes) drives.push_back("  " + c);
  }
  summary_ = "{\"exit\":" + std::to_string(exit) + ",\"ended\":" + world::JsonString(ended) +
             ",\"error\":" + world::JsonString(all_errors) + ",\"programs\":" +
             JsonList(NamedDisks(frontend::DescribeRun(machine_->log().lines()))) +
             ",\"drives\":" + JsonList(drives) + ",\"ms\":" + std::to_string(run_ms) + "}";
  if (hooks_.screen_changed) hooks_.screen_changed();
  if (hooks_.ended) hooks_.ended();
}

bool Engine::Key(uint16_t key) {
  if (!running_ || !keys_) return false;
  keys_->Type(key);
  return true;
}

void Engine::Stop() {
  if (keys_) keys_->Stop();
}

void Engine::OnActivity() {
  if (--activity_calls_left_ > 0) return;
  activity_calls_left_ = kActivityCallsPerClockCheck;
  if (keys_ && keys_->stopped()) throw RunStopped{};
  if (!hooks_.now_ms || !hooks_.sleep || hooks_.now_ms() < next_slice_ms_) return;
  // A long piece of work: show it, and let the page have its turn (keys typed meanwhile are
  // typed ahead).
  if (hooks_.screen_changed) hooks_.screen_changed();
  hooks_.sleep(0);
  if (keys_) keys_->TypeAhead(machine_->keyboard());
  next_slice_ms_ = hooks_.now_ms() + kSliceMs;
}

void Engine::OnRealTimeWait(uint64_t us) {
  const uint32_t ms = static_cast<uint32_t>((us + 500) / 1000);
  if (const uint32_t hz = machine_->speaker().sounding_hz(); hz != 0 && hooks_.tone) {
    hooks_.tone(hz, ms);
    announced_tone_ = true;
  }
  if (hooks_.screen_changed) hooks_.screen_changed();
  if (hooks_.sleep) hooks_.sleep(ms);
  if (keys_) keys_->TypeAhead(machine_->keyboard());
  if (hooks_.now_ms) next_slice_ms_ = hooks_.now_ms() + kSliceMs;
}

void Engine::OnTone(const pc::Tone& tone) {
  // A tone heard while its time passed has been played already.
  if (announced_tone_) {
    announced_tone_ = false;
    return;
  }
  if (hooks_.tone)
    hooks_.tone(tone.freq_hz, static_cast<uint32_t>((tone.duration_us + 500) / 1000));
}

const std::vector<uint8_t>& Engine::Render(std::optional<uint64_t> frame) {
  rgba_.clear();
  picture_width_ = picture_height_ = 0;
  if (!font_) return rgba_;
  frontend::ScreenModel screen;
  if (machine_) screen = frontend::CaptureScreen(*machine_);
  frontend::BlinkPhase phase =
      frame ? frontend::BlinkPhase::AtFrame(*frame) : frontend::BlinkPhase{};
  frontend::RgbImage picture = frontend::RenderScreenPicture(screen, *font_, phase);
  picture_width_ = picture.width;
  picture_height_ = picture.height;
  rgba_.resize(picture.rgb.size() / 3 * 4);
  for (size_t from = 0, to = 0; from < picture.rgb.size(); from += 3, to += 4) {
    rgba_[to] = picture.rgb[from];
    rgba_[to + 1] = picture.rgb[from + 1];
    rgba_[to + 2] = picture.rgb[from + 2];
    rgba_[to + 3] = 0xFF;
  }
  return rgba_;
}

namespace {

std::span<const uint8_t> ActivePage(const pc::Machine& m) {
  constexpr size_t kPageBytes = frontend::ScreenModel::kRows * frontend::ScreenModel::kCols * 2;
  return m.memory().Span(m.video().PageBase(m.video().active_page()), kPageBytes);
}

}  // namespace

std::string Engine::ScreenText() const {
  return machine_ ? frontend::ScreenText(ActivePage(*machine_)) : std::string();
}

std::string Engine::ScreenAttrs() const {
  return machine_ ? frontend::AttrText(ActivePage(*machine_)) : std::string();
}

std::string Engine::Insert(char letter, const std::string& image, const std::string& name) {
  std::optional<uint8_t> index = pc::DriveIndex(letter);
  if (!index || !drives_[*index].present || !drives_[*index].floppy)
    return "no floppy drive " + std::string(1, letter) + ":";
  if (files_) {
    if (std::string error = files_->InsertMedium(letter, image, false); !error.empty())
      return error;
    if (!name.empty()) names_[image] = name;
    if (writer_ && (!keys_ || !keys_->playing())) writer_->MediumChanged(letter, name);
  }
  DriveSetup& d = drives_[*index];
  d.image = image;
  d.name = name;
  return {};
}

std::vector<std::string> Engine::NamedDisks(std::vector<std::string> lines) const {
  for (std::string& line : lines) {
    for (const auto& [image, name] : names_) {
      if (name.empty()) continue;
      for (size_t at = line.find(image); at != std::string::npos; at = line.find(image, at))
        line.replace(at, image.size(), name);
    }
  }
  return lines;
}

std::string Engine::InsertNamed(char drive, const std::string& name) {
  for (const auto& [known, image] : media_) {
    if (SameMedium(name, known)) return Insert(drive, image, known);
  }
  return "no disk named " + name + " in this page";
}

std::string Engine::Eject(char letter) {
  std::optional<uint8_t> index = pc::DriveIndex(letter);
  if (!index || !drives_[*index].present || !drives_[*index].floppy)
    return "no floppy drive " + std::string(1, letter) + ":";
  if (files_) {
    if (std::string error = files_->EjectMedium(letter); !error.empty()) return error;
    if (writer_ && (!keys_ || !keys_->playing())) writer_->MediumChanged(letter, "");
  }
  drives_[*index].image.clear();
  return {};
}

std::string Engine::ImageIn(char letter) const {
  std::optional<uint8_t> index = pc::DriveIndex(letter);
  if (!index) return {};
  if (files_) {
    const pc::Drive* drive = files_->drives().Find(*index);
    return drive && drive->medium() ? drive->path().string() : std::string();
  }
  return drives_[*index].present ? drives_[*index].image : std::string();
}

std::string Engine::Recording() const {
  std::string text;
  if (!request_.script.empty()) {
    text = request_.script;
    if (!text.empty() && text.back() != '\n') text += '\n';
  }
  if (writer_) text += writer_->Text();
  return text;
}

}  // namespace web
