// The web page's PC: one run of a command line on drives that are disk images, its screen as
// pictures, its keys from the page, its disks read back at any moment. The program-wide state of
// the web module; web/exports.cpp hands it to JavaScript.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "frontend/screen/psf_font.h"
#include "frontend/summary/run_summary.h"
#include "pc/machine.h"
#include "web/page_key_source.h"
#include "world/key_script_writer.h"

namespace pc {
class DosFileCalls;
}

namespace web {

// What the engine asks of the page (JavaScript, or a test).
struct PageHooks {
  // Give the page its turn until a key is typed or the run is stopped.
  std::function<void()> wait_for_key;
  // Let `ms` of real time pass, the page running meanwhile.
  std::function<void(uint32_t ms)> sleep;
  // Real time in milliseconds, for slicing a long piece of work.
  std::function<double()> now_ms;
  // The screen may have changed.
  std::function<void()> screen_changed;
  // The speaker sounds `hz` for `ms`.
  std::function<void(uint32_t hz, uint32_t ms)> tone;
  // The run has ended: its summary is ready.
  std::function<void()> ended;
};

struct RunRequest {
  std::string command = "A:INSTALL";
  std::string adapter = "vga";
  bool real_time = true;
  std::string script;  // a key script to play first, or empty
  bool record = true;
};

class Engine {
 public:
  static constexpr uint32_t kSliceMs = 30;  // the page gets a turn at least this often

  explicit Engine(PageHooks hooks) : hooks_(std::move(hooks)) {}

  // The console font (PSF1 or PSF2, uncompressed). Empty, or what is wrong with it.
  std::string LoadFont(std::span<const uint8_t> psf);

  // A drive of the next run: a floppy (an image file, or empty for no disk) or a hard disk
  // image. `name` is how a recording names the disk.
  void SetDrive(char letter, bool floppy, std::string image, std::string name);
  void ClearDrives() { drives_ = {}; }
  // A disk a played key script may name in !insert: NAME is found here.
  void AddMedium(std::string name, std::string image);

  // Sets up the run: empty, or what is wrong (a drive, the script). Run() then runs it.
  std::string Prepare(const RunRequest& request);
  // Runs the command line to its end; the page's hooks are called meanwhile. Ends with ended().
  void Run();
  bool running() const { return running_; }

  // A key for the program. False when no run takes keys.
  bool Key(uint16_t key);
  void Stop();

  // The screen drawn at this 70 Hz frame (for the blinking); RGBA, 4 bytes a pixel.
  const std::vector<uint8_t>& Render(std::optional<uint64_t> frame);
  int picture_width() const { return picture_width_; }
  int picture_height() const { return picture_height_; }
  std::string ScreenText() const;
  std::string ScreenAttrs() const;

  // Media changes of a floppy drive while the run goes on (or before it). Empty, or the error.
  std::string Insert(char letter, const std::string& image, const std::string& name);
  std::string Eject(char letter);
  // The image file in the drive now, empty when there is none.
  std::string ImageIn(char letter) const;

  // The key script of the run so far.
  std::string Recording() const;
  // The end of the run, as JSON (see web/API.md).
  const std::string& summary() const { return summary_; }

 private:
  struct DriveSetup {
    bool present = false;
    bool floppy = true;
    std::string image;
    std::string name;
  };

  void OnActivity();
  void OnRealTimeWait(uint64_t us);
  void OnTone(const pc::Tone& tone);
  std::string InsertNamed(char drive, const std::string& name);
  void Finish(const std::string& ended, int exit, const std::string& error);
  // The page's names of the disks for their image files in the summary's lines.
  std::vector<std::string> NamedDisks(std::vector<std::string> lines) const;

  PageHooks hooks_;
  std::optional<frontend::Cp437Font> font_;
  std::array<DriveSetup, 26> drives_{};
  std::vector<std::pair<std::string, std::string>> media_;  // name, image
  std::map<std::string, std::string> names_;                // image: the page's name for it
  RunRequest request_;
  std::unique_ptr<pc::Machine> machine_;
  pc::DosFileCalls* files_ = nullptr;
  std::shared_ptr<PageKeySource> keys_;
  std::optional<world::KeyScriptWriter> writer_;
  std::vector<frontend::FolderSnapshot> before_;
  bool running_ = false;
  bool announced_tone_ = false;
  int activity_calls_left_ = 0;
  double next_slice_ms_ = 0;
  double started_ms_ = 0;  // when the run was set up
  std::vector<uint8_t> rgba_;
  int picture_width_ = 0;
  int picture_height_ = 0;
  std::string summary_;
};

}  // namespace web
