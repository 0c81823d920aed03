// The module's functions for JavaScript (web/engine.js wraps them; web/API.md is the API).
//
// A run suspends itself with Asyncify whenever the program waits: qv_run returns to its caller
// at the first wait, and the run goes on in later turns of the page's event loop. The other
// functions may be called at any moment, during a run too; they never suspend.
#include <emscripten.h>

#include <cstdint>
#include <span>
#include <string>

#include "frontend/screen/screen_dump.h"
#include "pc/bios_keys.h"
#include "pc/drives/fat_format.h"
#include "pc/drives/fat_image.h"
#include "web/engine.h"
#include "world/disk_images.h"
#include "world/media.h"

namespace {

// The module's state: the engine and the text last handed to JavaScript.
struct WebModule {
  web::Engine engine;
  std::string text;

  const char* Hand(std::string s) {
    text = std::move(s);
    return text.c_str();
  }
};

}  // namespace

// The page's side of the waits. Module.qvWake resumes a wait for a key.
EM_JS(void, qv_js_wait_for_key, (), {
  return Asyncify.handleSleep(function(wakeUp) {
    Module.qvWake = function() {
      Module.qvWake = null;
      wakeUp();
    };
    if (Module.qvIdle) Module.qvIdle();
  });
});
EM_JS(void, qv_js_screen, (), {
  if (Module.qvScreen) Module.qvScreen();
});
EM_JS(void, qv_js_tone, (int hz, int ms), {
  if (Module.qvTone) Module.qvTone(hz, ms);
});
EM_JS(void, qv_js_ended, (), {
  if (Module.qvEnded) Module.qvEnded();
});

extern "C" {

EMSCRIPTEN_KEEPALIVE WebModule* qv_new() {
  web::PageHooks hooks;
  hooks.wait_for_key = [] { qv_js_wait_for_key(); };
  hooks.sleep = [](uint32_t ms) { emscripten_sleep(ms); };
  hooks.now_ms = [] { return emscripten_get_now(); };
  hooks.screen_changed = [] { qv_js_screen(); };
  hooks.tone = [](uint32_t hz, uint32_t ms) {
    qv_js_tone(static_cast<int>(hz), static_cast<int>(ms));
  };
  hooks.ended = [] { qv_js_ended(); };
  return new WebModule{web::Engine(std::move(hooks)), {}};
}

EMSCRIPTEN_KEEPALIVE const char* qv_load_font(WebModule* m, const uint8_t* data, int size) {
  return m->Hand(m->engine.LoadFont(std::span(data, static_cast<size_t>(size))));
}

EMSCRIPTEN_KEEPALIVE void qv_set_drive(WebModule* m, int letter, int floppy, const char* image,
                                       const char* name) {
  m->engine.SetDrive(static_cast<char>(letter), floppy != 0, image, name);
}

EMSCRIPTEN_KEEPALIVE void qv_clear_drives(WebModule* m) {
  m->engine.ClearDrives();
}

EMSCRIPTEN_KEEPALIVE void qv_add_medium(WebModule* m, const char* name, const char* image) {
  m->engine.AddMedium(name, image);
}

EMSCRIPTEN_KEEPALIVE const char* qv_prepare(WebModule* m, const char* command, const char* adapter,
                                            int real_time, const char* script, int record) {
  web::RunRequest request;
  request.command = command;
  request.adapter = adapter;
  request.real_time = real_time != 0;
  request.script = script;
  request.record = record != 0;
  return m->Hand(m->engine.Prepare(request));
}

EMSCRIPTEN_KEEPALIVE void qv_run(WebModule* m) {
  m->engine.Run();
}

EMSCRIPTEN_KEEPALIVE int qv_running(WebModule* m) {
  return m->engine.running() ? 1 : 0;
}

EMSCRIPTEN_KEEPALIVE int qv_key(WebModule* m, int key) {
  return m->engine.Key(static_cast<uint16_t>(key)) ? 1 : 0;
}

EMSCRIPTEN_KEEPALIVE void qv_stop(WebModule* m) {
  m->engine.Stop();
}

EMSCRIPTEN_KEEPALIVE const uint8_t* qv_render(WebModule* m, double frame) {
  const std::vector<uint8_t>& rgba = m->engine.Render(
      frame < 0 ? std::nullopt : std::optional<uint64_t>(static_cast<uint64_t>(frame)));
  return rgba.data();
}

EMSCRIPTEN_KEEPALIVE int qv_picture_width(WebModule* m) {
  return m->engine.picture_width();
}

EMSCRIPTEN_KEEPALIVE int qv_picture_height(WebModule* m) {
  return m->engine.picture_height();
}

EMSCRIPTEN_KEEPALIVE const char* qv_screen_text(WebModule* m) {
  return m->Hand(m->engine.ScreenText());
}

EMSCRIPTEN_KEEPALIVE const char* qv_screen_attrs(WebModule* m) {
  return m->Hand(m->engine.ScreenAttrs());
}

EMSCRIPTEN_KEEPALIVE const char* qv_insert(WebModule* m, int letter, const char* image,
                                           const char* name) {
  return m->Hand(m->engine.Insert(static_cast<char>(letter), image, name));
}

EMSCRIPTEN_KEEPALIVE const char* qv_eject(WebModule* m, int letter) {
  return m->Hand(m->engine.Eject(static_cast<char>(letter)));
}

EMSCRIPTEN_KEEPALIVE const char* qv_image_in(WebModule* m, int letter) {
  return m->Hand(m->engine.ImageIn(static_cast<char>(letter)));
}

EMSCRIPTEN_KEEPALIVE const char* qv_recording(WebModule* m) {
  return m->Hand(m->engine.Recording());
}

EMSCRIPTEN_KEEPALIVE const char* qv_summary(WebModule* m) {
  return m->Hand(m->engine.summary());
}

// The key word of a key script token: a key name, or one character that types itself; 0 for
// none.
EMSCRIPTEN_KEEPALIVE int qv_key_for_name(const char* name) {
  const std::string token = name;
  if (token.size() == 1) return pc::KeyForChar(static_cast<uint8_t>(token[0])).value_or(0);
  return pc::KeyForName(token).value_or(0);
}

// The key that types code page 437 byte c, 0 for none.
EMSCRIPTEN_KEEPALIVE int qv_key_for_char(int c) {
  return pc::KeyForChar(static_cast<uint8_t>(c)).value_or(0);
}

// Writes one of the floppies (quorvane, bootmoat) as a 1.44 MB image at `path`: the bytes of
// qvpc mkdist's.
EMSCRIPTEN_KEEPALIVE const char* qv_write_floppy(WebModule* m, const char* disk, const char* path) {
  const std::string which = disk;
  if (which == "quorvane") return m->Hand(world::WriteQuorvaneImage(path));
  if (which == "bootmoat") return m->Hand(world::WriteBootmoatImage(path));
  return m->Hand("no disk " + which);
}

// Writes a blank FAT16 hard disk of `bytes` at `path`, with the demo's AUTOEXEC.BAT when
// `autoexec`.
EMSCRIPTEN_KEEPALIVE const char* qv_write_hard_disk(WebModule* m, const char* path, double bytes,
                                                    int autoexec) {
  std::string error;
  std::optional<pc::FatLayout> layout = pc::HardDiskLayout(static_cast<uint64_t>(bytes), error);
  if (!layout) return m->Hand(error);
  const pc::DosStamp now = world::StampNow();
  error = pc::WriteBlankImage(path, *layout, {"", now, 0});
  if (error.empty() && autoexec != 0) {
    pc::FatImageOpen opened = pc::OpenFatImage(path, {});
    const std::string_view text = world::kHardDiskAutoexec;
    error = opened.medium ? world::WriteFiles(*opened.medium,
                                              {{"AUTOEXEC.BAT", {text.begin(), text.end()}}}, now)
                          : opened.error;
  }
  return m->Hand(error);
}

// The key that types Unicode code point `cp` (its code page 437 character), 0 for none. A
// character outside ASCII has no key of its own on the PC's keyboard: it comes as the terminal
// gives it, the character with scan code 0 (Alt and its number on the keypad).
EMSCRIPTEN_KEEPALIVE int qv_key_for_code_point(int cp) {
  for (int byte = 1; byte < 0x100; ++byte) {
    if (frontend::Cp437ToCodePoint(static_cast<uint8_t>(byte)) != static_cast<char32_t>(cp))
      continue;
    if (byte < 0x80) return pc::KeyForChar(static_cast<uint8_t>(byte)).value_or(0);
    return byte;
  }
  return 0;
}

// Empty when the image at `path` is a FAT disk the PC takes, else why not.
EMSCRIPTEN_KEEPALIVE const char* qv_check_image(WebModule* m, const char* path) {
  pc::FatImageOpen opened = pc::OpenFatImage(path, {true, 0});
  return m->Hand(opened.medium ? std::string() : opened.error);
}

}  // extern "C"
