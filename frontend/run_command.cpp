#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>

#include "frontend/commands.h"
#include "frontend/options.h"
#include "frontend/psf_font.h"
#include "frontend/report.h"
#include "frontend/screen_picture.h"
#include "frontend/terminal/screen_dump.h"
#include "frontend/terminal/screen_model.h"
#include "frontend/terminal/terminal_run.h"
#include "pc/dos_file_calls.h"
#include "pc/kernel.h"
#include "pc/machine.h"
#include "world/key_script.h"
#include "world/script_key_source.h"
#include "world/standard_programs.h"

namespace frontend {

namespace {

bool ReadWhole(const std::string& path, std::string& out) {
  if (path == "-") {
    std::ostringstream ss;
    ss << std::cin.rdbuf();
    out = ss.str();
    return true;
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream ss;
  ss << in.rdbuf();
  out = ss.str();
  return true;
}

bool WriteWhole(const std::string& path, const std::string& data, std::ostream& err) {
  std::ofstream out(path, std::ios::binary);
  out << data;
  if (!out) {
    err << "qvpc run: cannot write " << path << "\n";
    return false;
  }
  return true;
}

std::span<const uint8_t> ActivePage(pc::Machine& m) {
  return m.memory().Span(m.video().PageBase(m.video().active_page()), 25 * 80 * 2);
}

bool WritePicture(const std::string& path, const pc::Machine& m, const Cp437Font& font,
                  std::ostream& err) {
  std::string error = WritePng(path, RenderScreenPicture(CaptureScreen(m), font));
  if (!error.empty()) err << "qvpc run: " << error << "\n";
  return error.empty();
}

// The terminal's media menu offers the media named with --media, the folders of the floppy drives
// given on the command line, and an empty drive.
TerminalSetup TerminalSetupFor(const RunOptions& o) {
  TerminalSetup setup;
  setup.quiet = o.quiet;
  for (const auto& m : o.media) setup.media.push_back({m.name, m.host_path});
  for (const DriveSpec& d : o.drives) {
    if (d.type != DriveType::kFloppy) continue;
    setup.floppies.push_back({d.letter, d.host_path});
    bool known = d.host_path.empty();
    for (const MediaEntry& m : setup.media) known |= m.host_path == d.host_path;
    if (!known)
      setup.media.push_back({std::filesystem::path(d.host_path).filename().string(), d.host_path});
  }
  setup.media.push_back({"No disk", ""});
  return setup;
}

// The drive layer for the run: every --drive, every --fault, and the current drive and directory.
// Returns the machine's drive layer, or null with a message in error when it cannot be set up so.
pc::DosFileCalls* SetUpDrives(pc::Machine& machine, const RunOptions& o, std::string& error) {
  pc::DriveTable drives;
  for (const DriveSpec& d : o.drives) {
    pc::DriveConfig c;
    c.kind = d.type == DriveType::kFloppy ? pc::DriveKind::kFloppy : pc::DriveKind::kHard;
    c.folder = d.host_path;
    c.partition = d.partition.value_or(0);
    c.write_protected = d.read_only;
    c.size_bytes = d.size_bytes;
    if (d.bytes_per_sector) c.bytes_per_sector = static_cast<uint32_t>(*d.bytes_per_sector);
    if (d.sectors_per_cluster)
      c.sectors_per_cluster = static_cast<uint32_t>(*d.sectors_per_cluster);
    if (d.root_entries) c.root_entries = static_cast<uint32_t>(*d.root_entries);
    error = drives.Configure(d.letter, c);
    if (!error.empty()) {
      error = "--drive: " + error;
      return nullptr;
    }
  }
  for (const std::string& f : o.faults) {
    error = drives.AddFault(f);
    if (!error.empty()) {
      return nullptr;
    }
  }
  pc::DosFileCalls* fs = pc::DosFileCalls::Install(machine, std::move(drives),
                                                   static_cast<uint8_t>(o.cwd_drive - 'A'));
  if (o.cwd_dir != "\\") {
    std::string dir = std::string(1, o.cwd_drive) + ":" + o.cwd_dir;
    if (!fs->dos().ChangeDirectory(dir).ok()) {
      error = "--cwd " + dir + ": no such directory";
      return nullptr;
    }
  }
  return fs;
}

}  // namespace

int RunCommand(std::span<const std::string> args, std::ostream&, std::ostream& err) {
  ParseOutcome parsed = ParseRunOptions(args);
  if (!parsed.options) {
    err << "qvpc run: " << parsed.error << "\n";
    return 2;
  }
  const RunOptions& o = *parsed.options;

  const bool on_terminal = o.keys_path.empty();
  if (on_terminal && !isatty(STDIN_FILENO)) {
    err << "qvpc run: no --keys given and standard input is not a terminal\n";
    return 2;
  }
  world::KeyScriptResult keys;
  if (!on_terminal) {
    std::string script;
    if (!ReadWhole(o.keys_path, script)) {
      err << "qvpc run: cannot read key script " << o.keys_path << "\n";
      return 2;
    }
    keys = world::ParseKeyScript(script);
    if (!keys.error.empty()) {
      err << "qvpc run: " << o.keys_path << ": " << keys.error << "\n";
      return 2;
    }
  }
  std::optional<Cp437Font> font;
  if (!o.png_path.empty()) {
    FontResult loaded = LoadConsoleFont();
    if (!loaded.font) {
      err << "qvpc run: --png: " << loaded.error << "\n";
      return 2;
    }
    font = std::move(loaded.font);
  }

  pc::MachineConfig config;
  config.adapter = *pc::AdapterFromName(o.adapter);
  config.dos_major = static_cast<uint8_t>(o.dos_major);
  config.dos_minor = static_cast<uint8_t>(o.dos_minor);
  config.memory_kb = static_cast<uint16_t>(o.memory_kb);
  config.real_time_clock = on_terminal;
  pc::Machine machine(config, world::StandardPrograms());
  std::string setup_error;
  pc::DosFileCalls* drive_layer = SetUpDrives(machine, o, setup_error);
  if (!drive_layer) {
    err << "qvpc run: " << setup_error << "\n";
    return 2;
  }

  bool dump_failed = false;
  world::ScriptKeySource::Actions actions;
  actions.dump = [&](const std::string& name) {
    auto cells = ActivePage(machine);
    dump_failed |= !WriteWhole(name + ".screen", ScreenText(cells), err);
    dump_failed |= !WriteWhole(name + ".attrs", AttrText(cells), err);
    if (font) dump_failed |= !WritePicture(name + ".png", machine, *font, err);
  };
  actions.insert = [drive_layer](char drive, const std::string& host_path) {
    return drive_layer->InsertMedium(drive, host_path, false);
  };
  actions.eject = [drive_layer](char drive) { return drive_layer->EjectMedium(drive); };
  std::shared_ptr<world::ScriptKeySource> source;
  std::unique_ptr<TerminalRun> terminal;
  if (on_terminal) {
    std::string error;
    TerminalSetup setup = TerminalSetupFor(o);
    setup.change_medium = [drive_layer](char drive, const std::string& host_path) {
      return host_path.empty() ? drive_layer->EjectMedium(drive)
                               : drive_layer->InsertMedium(drive, host_path, false);
    };
    terminal = TerminalRun::Start(machine, std::move(setup), error);
    if (!terminal) {
      err << "qvpc run: " << error << "\n";
      return 2;
    }
  } else {
    source = std::make_shared<world::ScriptKeySource>(std::move(keys.steps), actions);
    machine.keyboard().SetSource(source);
  }

  RunReport report;
  std::string line = o.command + (o.tail.empty() ? "" : " " + o.tail);
  try {
    pc::ExecResult res = machine.kernel().RunCommand(line);
    if (res.error != 0) {
      report.ended = "error";
      report.exit = 255;
      report.error = o.command + ": cannot load (DOS error " + std::to_string(res.error) + ")";
    } else {
      report.ended = "exit";
      report.exit = res.code;
    }
  } catch (const pc::KeysRanOut&) {
    report.ended = "keys-ran-out";
    report.exit = 255;
    report.error = "the key script ran out while the program waited for a key";
  } catch (const RunQuit& q) {
    report.ended = "quit";
    report.exit = 255;
    report.error = "the run was " + q.reason;
  } catch (const std::exception& e) {
    report.ended = "error";
    report.exit = 255;
    report.error = e.what();
  }
  if (terminal) terminal->Finish();
  if (source && !source->error().empty() && report.error.empty()) report.error = source->error();

  auto [row, col] = machine.video().CursorPos(machine.video().active_page());
  report.cursor_row = row;
  report.cursor_col = col;
  report.cursor_visible = machine.video().CursorVisible();
  if (pc::FileSystem* fs = machine.kernel().file_system()) {
    report.drive = fs->CurrentDrive();
    report.dir = fs->CurrentDirectory(report.drive);
  }

  bool ok = !dump_failed;
  auto cells = ActivePage(machine);
  if (!o.screen_path.empty()) ok &= WriteWhole(o.screen_path, ScreenText(cells), err);
  if (!o.attrs_path.empty()) ok &= WriteWhole(o.attrs_path, AttrText(cells), err);
  if (!o.transcript_path.empty())
    ok &= WriteWhole(o.transcript_path, machine.kernel().transcript(), err);
  if (!o.log_path.empty()) {
    std::string log;
    for (const auto& l : machine.log().lines()) log += l + "\n";
    ok &= WriteWhole(o.log_path, log, err);
  }
  if (font) ok &= WritePicture(o.png_path, machine, *font, err);
  if (!o.report_path.empty()) ok &= WriteWhole(o.report_path, ReportJson(report), err);
  if (report.exit == 255 && !report.error.empty()) err << "qvpc run: " << report.error << "\n";
  if (!ok && report.exit != 255) return 255;
  return report.exit;
}

}  // namespace frontend
