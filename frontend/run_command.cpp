#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>
#include <sstream>
#include <system_error>

#include "frontend/commands.h"
#include "frontend/console_font.h"
#include "frontend/options.h"
#include "frontend/output_file.h"
#include "frontend/png_file.h"
#include "frontend/report.h"
#include "frontend/run_recording.h"
#include "frontend/run_setup.h"
#include "frontend/screen/screen_dump.h"
#include "frontend/screen/screen_model.h"
#include "frontend/summary/dos_error_text.h"
#include "frontend/terminal/stop_signals.h"
#include "frontend/terminal/terminal_run.h"
#include "pc/dosfs/dos_file_calls.h"
#include "pc/kernel/kernel.h"
#include "pc/machine.h"
#include "world/key_script.h"
#include "world/script_key_source.h"
#include "world/standard_programs.h"

namespace frontend {

namespace {

// The whole key script, or why it cannot be read.
std::string ReadWhole(const std::string& path, std::string& out) {
  std::ostringstream ss;
  if (path == "-") {
    ss << std::cin.rdbuf();
    out = ss.str();
    return {};
  }
  std::error_code ec;
  if (std::filesystem::is_directory(path, ec)) return "is a folder, not a key script";
  std::ifstream in(path, std::ios::binary);
  if (!in) return "cannot read it: " + std::generic_category().message(errno);
  ss << in.rdbuf();
  if (in.bad()) return "cannot read it: " + std::generic_category().message(errno);
  out = ss.str();
  return {};
}

// How messages name the key script: its path, as given.
std::string ScriptName(const std::string& keys_path) {
  return keys_path == "-" ? "standard input" : keys_path;
}

class Output {
 public:
  Output(std::string_view command, std::ostream& err) : command_(command), err_(err) {}

  std::ostream& Message() { return err_ << command_ << ": "; }

  bool WriteWhole(const std::string& path, const std::string& data) {
    std::string problem = WriteOutputFile(path, data);
    if (!problem.empty()) Message() << CannotWrite(path, problem) << "\n";
    return problem.empty();
  }

 private:
  std::string command_;
  std::ostream& err_;
};

std::span<const uint8_t> ActivePage(pc::Machine& m) {
  constexpr size_t kPageBytes = ScreenModel::kRows * ScreenModel::kCols * 2;
  return m.memory().Span(m.video().PageBase(m.video().active_page()), kPageBytes);
}

bool WritePicture(const std::string& path, const pc::Machine& m, const Cp437Font& font,
                  Output& output) {
  std::string error = WritePng(path, RenderScreenPicture(CaptureScreen(m), font));
  if (!error.empty()) output.Message() << error << "\n";
  return error.empty();
}

// Whether the menu offers the disk at `path` already.
bool Offered(const std::vector<MediaEntry>& media, const std::string& path) {
  std::error_code ec;
  return std::any_of(media.begin(), media.end(), [&](const MediaEntry& m) {
    return m.host_path == path || std::filesystem::equivalent(m.host_path, path, ec);
  });
}

// The terminal's media menu offers the media named with --media, qvpc's own Quorvane and Bootmoat
// disks (unless a --media gives one of those names), the folders of the floppy drives given on
// the command line, and an empty drive.
TerminalSetup TerminalSetupFor(const RunOptions& o) {
  TerminalSetup setup;
  setup.quiet = o.quiet;
  for (const auto& m : o.media) setup.media.push_back({m.name, m.host_path});
  if (const std::filesystem::path own = OwnMediaFolder(); !own.empty()) {
    for (const auto& [name, folder] :
         {std::pair{"Quorvane disk", "quorvane"}, std::pair{"Bootmoat disk", "bootmoat"}}) {
      const std::string path = (own / folder).string();
      const bool named = std::any_of(setup.media.begin(), setup.media.end(),
                                     [&](const MediaEntry& m) { return m.name == name; });
      if (!named && !Offered(setup.media, path)) setup.media.push_back({name, path});
    }
  }
  for (const DriveSpec& d : o.drives) {
    if (d.type != DriveType::kFloppy) continue;
    setup.floppies.push_back({d.letter, d.host_path});
    if (!d.host_path.empty() && !Offered(setup.media, d.host_path))
      setup.media.push_back({std::filesystem::path(d.host_path).filename().string(), d.host_path});
  }
  setup.media.push_back({"No disk", ""});
  return setup;
}

// "cannot load A:NOSUCH: file not found (DOS error 2)"; a drive that is not there is named.
std::string LoadError(const RunOptions& o, uint16_t error) {
  const std::string& command = o.command;
  char drive = command.size() >= 2 && command[1] == ':'
                   ? static_cast<char>(std::toupper(static_cast<unsigned char>(command[0])))
                   : o.cwd_drive;
  bool present = false;
  for (const DriveSpec& d : o.drives) present |= d.letter == drive;
  if (!present) {
    return "cannot load " + command + ": this run has no drive " + std::string(1, drive) +
           ": (give it with --drive " + std::string(1, drive) + ":PATH)";
  }
  return "cannot load " + command + ": " + DosErrorText(error);
}

}  // namespace

int RunWithOptions(const RunOptions& o, std::string_view command, std::ostream& err,
                   RunOutcome* outcome) {
  Output output(command, err);
  // The files the run will write: a run worked through at the terminal is not lost at its end.
  for (const std::string* path : {&o.record_path, &o.cast_path, &o.screen_path, &o.attrs_path,
                                  &o.png_path, &o.transcript_path, &o.log_path, &o.report_path}) {
    if (path->empty()) continue;
    std::string problem = OutputFileProblem(*path);
    // Nor may it be what the run reads: a disk image or the key script, under any name.
    std::error_code ec;
    for (const DriveSpec& d : o.drives) {
      if (problem.empty() && d.image && std::filesystem::equivalent(*path, d.host_path, ec))
        problem = std::string("it is the disk image of drive ") + d.letter + ":";
    }
    if (problem.empty() && !o.keys_path.empty() && o.keys_path != "-" &&
        std::filesystem::equivalent(*path, o.keys_path, ec))
      problem = "it is the key script";
    if (!problem.empty()) {
      output.Message() << CannotWrite(*path, problem) << "\n";
      return 2;
    }
  }
  const bool on_terminal = o.keys_path.empty();
  if (on_terminal && !isatty(STDIN_FILENO)) {
    output.Message() << "no --keys given and standard input is not a terminal\n";
    return 2;
  }
  for (const RunOptions::NamedMedium& m : o.media) {
    if (std::string error = CheckMedium(m.host_path); !error.empty()) {
      output.Message() << "--media " << m.name << ": " << error << "\n";
      return 2;
    }
  }
  world::KeyScriptResult keys;
  if (!on_terminal) {
    std::string script;
    if (std::string error = ReadWhole(o.keys_path, script); !error.empty()) {
      output.Message() << ScriptName(o.keys_path) << ": " << error << "\n";
      return 2;
    }
    keys = world::ParseKeyScript(script);
    std::filesystem::path script_dir = o.keys_path == "-"
                                           ? std::filesystem::path(".")
                                           : std::filesystem::path(o.keys_path).parent_path();
    if (keys.error.empty())
      keys.error = PrepareScriptSteps(keys.steps, script_dir, o, !o.png_path.empty());
    if (!keys.error.empty()) {
      output.Message() << ScriptName(o.keys_path) << ": " << keys.error << "\n";
      return 2;
    }
  }
  std::optional<Cp437Font> font;
  if (!o.png_path.empty()) {
    FontResult loaded = LoadConsoleFont();
    if (!loaded.font) {
      output.Message() << "--png: " << loaded.error << "\n";
      return 2;
    }
    font = std::move(loaded.font);
  }

  // Without a terminal the stop signals are watched here: a run ends on them as on the terminal.
  // Set up before the machine, so that they also wait while it goes away and syncs its images.
  std::optional<StopSignals> stop_signals;
  if (!on_terminal) stop_signals.emplace();

  pc::MachineConfig config;
  config.adapter = *pc::AdapterFromName(o.adapter);
  config.dos_major = static_cast<uint8_t>(o.dos_major);
  config.dos_minor = static_cast<uint8_t>(o.dos_minor);
  config.memory_kb = static_cast<uint16_t>(o.memory_kb);
  config.real_time_clock = on_terminal;
  pc::Machine machine(config, world::StandardPrograms());
  pc::BootDos(machine);
  std::string setup_error;
  pc::DosFileCalls* drive_layer = SetUpDrives(machine, o, setup_error);
  if (!drive_layer) {
    output.Message() << setup_error << "\n";
    return 2;
  }

  bool dump_failed = false;
  world::ScriptKeySource::Actions actions;
  actions.dump = [&](const std::string& name) {
    auto cells = ActivePage(machine);
    dump_failed |= !output.WriteWhole(name + ".screen", ScreenText(cells));
    dump_failed |= !output.WriteWhole(name + ".attrs", AttrText(cells));
    if (font) dump_failed |= !WritePicture(name + ".png", machine, *font, output);
  };
  actions.insert = [drive_layer](char drive, const std::string& host_path) {
    return drive_layer->InsertMedium(drive, host_path, false);
  };
  actions.eject = [drive_layer](char drive) { return drive_layer->EjectMedium(drive); };
  std::string line = o.command + (o.tail.empty() ? "" : " " + o.tail);
  std::unique_ptr<RunRecording> recording;
  if (!o.record_path.empty() || !o.cast_path.empty()) {
    std::function<int64_t()> now_us = [&machine] { return machine.clock().now_us(); };
    std::optional<int64_t> unix_time;
    if (on_terminal) {
      now_us = [] {
        return std::chrono::duration_cast<std::chrono::microseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
      };
      unix_time = static_cast<int64_t>(std::time(nullptr));
    }
    recording = std::make_unique<RunRecording>(!o.record_path.empty(), !o.cast_path.empty(),
                                               unix_time, "qvpc run " + line, now_us);
  }
  std::shared_ptr<world::ScriptKeySource> source;
  std::unique_ptr<TerminalRun> terminal;
  if (on_terminal) {
    std::string error;
    TerminalSetup setup = TerminalSetupFor(o);
    setup.change_medium = [drive_layer](char drive, const std::string& host_path) {
      return host_path.empty() ? drive_layer->EjectMedium(drive)
                               : drive_layer->InsertMedium(drive, host_path, false);
    };
    setup.watcher = recording.get();
    terminal = TerminalRun::Start(machine, std::move(setup), error);
    if (!terminal) {
      output.Message() << error << "; for a run without a terminal give --keys FILE\n";
      return 2;
    }
  } else {
    stop_signals->EndRunsOn(machine);
    source = std::make_shared<world::ScriptKeySource>(std::move(keys.steps), actions);
    if (recording) {
      machine.keyboard().SetSource(std::make_shared<WatchedKeySource>(source, machine, *recording));
    } else {
      machine.keyboard().SetSource(source);
    }
  }
  if (outcome) outcome->started = true;

  RunReport report;
  try {
    pc::ExecResult res = pc::KernelOf(machine).RunCommand(line);
    if (res.error != 0) {
      report.ended = "error";
      report.exit = 255;
      report.error = LoadError(o, res.error);
    } else {
      report.ended = "exit";
      report.exit = res.code;
    }
  } catch (const pc::KeysRanOut&) {
    report.ended = "keys-ran-out";
    report.exit = 255;
    const std::string waited_on = TellingLine(CaptureScreen(machine));
    report.error = "the key script ran out while the program waited for a key, " +
                   (waited_on.empty() ? std::string("on a blank screen")
                                      : "on the screen showing \"" + waited_on + "\"");
  } catch (const RunQuit& q) {
    if (outcome) outcome->ended_by_user = q.by_user;
    report.ended = "quit";
    report.exit = 255;
    report.error = "the run was " + q.reason;
  } catch (const std::exception& e) {
    report.ended = "error";
    report.exit = 255;
    report.error = e.what();
  }
  if (terminal) terminal->Finish();
  if (recording) recording->Ended(CaptureScreen(machine));
  // A disk change of the script that failed in the run (the medium went away meanwhile) is
  // reported whatever else happened.
  const std::string run_error = report.error;
  if (source && !source->error().empty()) {
    const std::string change = ScriptName(o.keys_path) + ": " + source->error();
    output.Message() << change << "\n";
    report.error += (report.error.empty() ? "" : "; ") + change;
  }

  auto [row, col] = machine.video().CursorPos(machine.video().active_page());
  report.cursor_row = row;
  report.cursor_col = col;
  report.cursor_visible = machine.video().CursorVisible();
  if (pc::DriveLayer* fs = pc::KernelOf(machine).drive_layer()) {
    report.drive = fs->CurrentDrive();
    report.dir = fs->CurrentDirectory(report.drive);
  }

  bool ok = !dump_failed;
  auto cells = ActivePage(machine);
  if (!o.screen_path.empty()) ok &= output.WriteWhole(o.screen_path, ScreenText(cells));
  if (!o.attrs_path.empty()) ok &= output.WriteWhole(o.attrs_path, AttrText(cells));
  if (!o.transcript_path.empty())
    ok &= output.WriteWhole(o.transcript_path, pc::KernelOf(machine).transcript());
  if (!o.log_path.empty()) {
    std::string log;
    for (const auto& l : machine.log().lines()) log += l + "\n";
    ok &= output.WriteWhole(o.log_path, log);
  }
  if (outcome) outcome->log = machine.log().lines();
  if (font) ok &= WritePicture(o.png_path, machine, *font, output);
  if (recording && !o.record_path.empty())
    ok &= output.WriteWhole(o.record_path, recording->KeyScript());
  if (recording && !o.cast_path.empty()) ok &= output.WriteWhole(o.cast_path, recording->Cast());
  if (!o.report_path.empty()) ok &= output.WriteWhole(o.report_path, ReportJson(report));
  if (report.exit == 255 && !run_error.empty()) output.Message() << run_error << "\n";
  if (!ok && report.exit != 255) return 255;
  return report.exit;
}

int RunCommand(std::span<const std::string> args, std::ostream&, std::ostream& err) {
  ParseOutcome parsed = ParseRunOptions(args);
  if (!parsed.options) {
    err << "qvpc run: " << parsed.error << "\n(qvpc run --help lists the options)\n";
    return 2;
  }
  for (const std::string& warning : parsed.warnings)
    err << "qvpc run: warning: " << warning << "\n";
  return RunWithOptions(*parsed.options, "qvpc run", err);
}

}  // namespace frontend
