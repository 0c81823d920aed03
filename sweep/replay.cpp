#include "sweep/replay.h"

#include <fstream>
#include <iterator>
#include <memory>
#include <string_view>

#include "harness/test_pc.h"
#include "pc/dosfs/dos_file_calls.h"
#include "pc/drives/host_folder.h"
#include "pc/kernel/kernel.h"
#include "pc/machine.h"
#include "sweep/image_disk.h"
#include "world/key_script.h"
#include "world/script_key_source.h"
#include "world/scripted_run.h"
#include "world/standard_programs.h"

namespace sweep {

namespace fs = std::filesystem;

namespace {

// Thrown from the activity hook once a run has used up its interrupts.
struct RunTooLong {};

// DOS's own critical-error prompt when it is waiting for its answer: the console's last line
// is its question ("Abort, Retry, Fail?"); empty otherwise.
std::string_view WaitingQuestion(const std::string& transcript) {
  const size_t newline = transcript.rfind('\n');
  std::string_view last(transcript);
  if (newline != std::string::npos) last.remove_prefix(newline + 1);
  if (last.starts_with("Abort") && last.ends_with("?")) return last;
  return {};
}

std::string ScreenText(pc::Machine& machine) {
  std::string text;
  for (int row = 1; row <= 25; ++row) text += harness::ScreenRow(machine, row) + "\n";
  return text;
}

// The script's keys, except for DOS's prompt, which gets the answer key.
class SweepKeys : public pc::KeySource {
 public:
  SweepKeys(std::shared_ptr<world::ScriptKeySource> script, pc::Machine& machine, char answer)
      : script_(std::move(script)), machine_(machine), answer_(answer) {}

  void Poll(pc::KeyboardBios& kb) override {
    if (WaitingQuestion(pc::KernelOf(machine_).transcript()).empty()) script_->Poll(kb);
  }
  uint16_t WaitForKey(pc::KeyboardBios& kb) override {
    shown += ScreenText(machine_);
    const std::string_view question = WaitingQuestion(pc::KernelOf(machine_).transcript());
    if (question.empty()) return script_->WaitForKey(kb);
    ++prompts;
    const bool fail = answer_ == 'F' && question.find("Fail") != std::string_view::npos;
    return fail ? 0x2146 : 0x1E41;  // F or A with their scan codes
  }

  int prompts = 0;
  std::string shown;

 private:
  std::shared_ptr<world::ScriptKeySource> script_;
  pc::Machine& machine_;
  char answer_;
};

// The return code of the last end of a program whose name ends in `program`, -1 when none
// ended; *aborted tells whether DOS ended it after an Abort (type 2).
int EndCode(pc::Machine& machine, std::string_view program, bool* aborted = nullptr) {
  const pc::ProgramEnded* ended = world::LastEnd(machine.log(), {program});
  if (aborted != nullptr) *aborted = ended != nullptr && ended->type == 2;
  return ended == nullptr ? -1 : ended->code;
}

CallCounts CountsOf(pc::DriveTable& drives, uint8_t drive) {
  CallCounts counts;
  pc::Drive* d = drives.Find(drive);
  if (d == nullptr) return counts;
  for (size_t i = 0; i < pc::kFaultCallCount; ++i)
    counts.by_kind[i] = d->faults().count(static_cast<pc::FaultCall>(i));
  counts.all = d->faults().calls();
  return counts;
}

// The run itself, on a PC of its own with C: on `c_medium` (a folder or an image).
void RunOnPc(const ReplaySetup& setup, const fs::path& c_medium, ReplayResult& result) {
  pc::Machine machine(pc::MachineConfig{}, world::StandardPrograms());
  pc::BootDos(machine);
  pc::DriveTable drives(pc::HostFolders());
  drives.Configure('A', harness::Config(pc::DriveKind::kFloppy, setup.media / "quorvane"));
  drives.Configure('C', harness::Config(pc::DriveKind::kHard, c_medium));
  for (const std::string& rule : setup.faults) {
    if (std::string error = drives.AddFault(rule); !error.empty()) {
      result.ended = "error";
      result.error = error;
      return;
    }
  }
  pc::DosFileCalls* files = pc::DosFileCalls::Install(machine, std::move(drives), 0);

  world::KeyScriptResult keys = world::ParseKeyScript(setup.keys);
  world::ScriptKeySource::Actions actions;
  actions.insert = [&](char drive, const std::string& name) {
    return files->InsertMedium(drive, setup.media / name, false);
  };
  actions.eject = [&](char drive) { return files->EjectMedium(drive); };
  auto script = std::make_shared<world::ScriptKeySource>(std::move(keys.steps), actions);
  auto source = std::make_shared<SweepKeys>(script, machine, setup.prompt_answer);
  machine.keyboard().SetSource(source);
  uint64_t interrupts = 0;
  machine.SetActivityHook([&interrupts, &setup] {
    // Once only: the kernel's clean-up after the throw makes calls of its own.
    if (++interrupts == setup.interrupt_budget) throw RunTooLong{};
  });

  try {
    pc::ExecResult run = pc::KernelOf(machine).RunCommand("A:INSTALL");
    result.ended = run.error == 0 ? "exit" : "cannot-load";
    if (run.error != 0) result.error = "A:INSTALL: DOS error " + std::to_string(run.error);
  } catch (const pc::KeysRanOut&) {
    result.ended = "keys-ran-out";
  } catch (const RunTooLong&) {
    result.ended = "hung";
  } catch (const std::exception& e) {
    result.ended = "error";
    result.error = e.what();
  }
  machine.SetActivityHook(nullptr);
  result.install_code = EndCode(machine, "INSTALL.EXE");
  result.qvcopy_code = EndCode(machine, "QVCOPY.EXE", &result.qvcopy_aborted);
  result.qvcopy_loaded = world::Loaded(machine.log(), "QVCOPY.EXE");
  result.prompts = source->prompts;
  result.a_calls = CountsOf(files->drives(), 0);
  result.c_calls = CountsOf(files->drives(), 2);
  result.c_medium_gone = files->drives().Find(2)->medium() == nullptr;
  result.bmoat_tails = world::BmoatTails(machine.log());
  result.transcript = pc::KernelOf(machine).transcript();
  result.log = machine.log().lines();
  result.shown = std::move(source->shown) + ScreenText(machine);
}

}  // namespace

Tree ReadTree(const fs::path& folder) {
  Tree tree;
  for (const fs::directory_entry& e : fs::recursive_directory_iterator(folder)) {
    std::string name = e.path().lexically_relative(folder).string();
    for (char& c : name)
      if (c == '/') c = '\\';
    tree[name] = e.is_directory() ? std::string(kDirectory) : harness::ReadHostFile(e.path());
  }
  return tree;
}

void WriteTree(const fs::path& folder, const Tree& tree) {
  for (const auto& [name, bytes] : tree) {
    std::string host = name;
    for (char& c : host)
      if (c == '\\') c = '/';
    if (bytes == kDirectory) {
      fs::create_directories(folder / host);
    } else {
      harness::WriteHostFile(folder / host, bytes);
    }
  }
}

ReplayResult Replay(const ReplaySetup& setup) {
  ReplayResult result;
  harness::TempDir c_folder;
  const fs::path image = c_folder.path() / "C.IMG";
  if (setup.c_on_image) {
    if (std::string error = MakeImage(image, setup.c); !error.empty()) {
      result.ended = "error";
      result.error = "C: image: " + error;
      return result;
    }
  } else {
    WriteTree(c_folder.path(), setup.c);
  }
  const Tree media_before = ReadTree(setup.media);
  RunOnPc(setup, setup.c_on_image ? image : c_folder.path(), result);
  // The machine is gone: an image holds all it was given.
  result.c = setup.c_on_image ? ReadImage(image) : ReadTree(c_folder.path());
  if (setup.c_on_image) result.fsck = FsckComplaint(image);
  result.media_changed = ReadTree(setup.media) != media_before;
  return result;
}

}  // namespace sweep
