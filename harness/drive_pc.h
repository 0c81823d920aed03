#pragma once

// Test support: a PC with real drives (host folders through the DOS drive layer) and the DOS
// services of one program on it. Header-only, for dos_tests.

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "harness/test_pc.h"
#include "pc/dosfs/dos_file_calls.h"
#include "pc/drives/drive.h"
#include "pc/drives/host_folder.h"
#include "services/services_state.h"

namespace harness {

namespace fs = std::filesystem;

class DrivePc {
 public:
  DrivePc() = default;
  DrivePc(const DrivePc&) = delete;
  DrivePc& operator=(const DrivePc&) = delete;

  // Drives before Build. A floppy drive without a folder holds no disk.
  fs::path Hard(char letter, pc::DriveConfig config = {}) {
    config.kind = pc::DriveKind::kHard;
    return Add(letter, config, true);
  }
  fs::path Floppy(char letter, bool write_protected = false) {
    pc::DriveConfig config;
    config.kind = pc::DriveKind::kFloppy;
    config.write_protected = write_protected;
    return Add(letter, config, true);
  }
  void EmptyFloppy(char letter) {
    pc::DriveConfig config;
    config.kind = pc::DriveKind::kFloppy;
    Add(letter, config, false);
  }
  // A fault rule in qvpc's --fault syntax, before or after Build.
  void Fault(std::string_view text) {
    Expect(calls_ != nullptr ? calls_->drives().AddFault(text) : drives_.AddFault(text));
  }

  // The PC, with `current` the current drive, and the services of a program whose PSP is the
  // shell's.
  void Build(char current = 'C') {
    machine_ = builder_.Build();
    auto calls = std::make_unique<pc::DosFileCalls>(*machine_, std::move(drives_));
    calls_ = calls.get();
    pc::KernelOf(*machine_).SetDriveLayer(std::move(calls));
    Dos({.ax = 0x0E00, .dx = static_cast<uint16_t>(current - 'A')});
    pc::FarPtr dos21 = machine_->GetVector(0x21);
    pc::FarPtr filter = machine_->RegisterHandler(
        [this, dos21](pc::Regs& r) {
          if (before_dos) before_dos(r);
          machine_->CallFar(dos21, r);
        },
        0, "test filter");
    machine_->SetVector(0x21, filter);
    services_ =
        std::make_unique<services::Services>(*machine_, pc::KernelOf(*machine_).current_psp());
    services_->free_string_storage = [this] { return free_string_storage; };
    services_->free_memory = [this] { return free_memory; };
  }

  pc::Machine& machine() { return *machine_; }
  services::Services& s() { return *services_; }
  pc::DosFileCalls& calls() { return *calls_; }

  pc::Regs Dos(pc::Regs r) { return harness::Dos(*machine_, r); }

  // Host files, by drive letter and a path under its folder ("SUB/NAME.TXT").
  fs::path Host(char drive, std::string_view path) const {
    return root_.path() / std::string(1, drive) / std::string(path);
  }
  void Write(char drive, std::string_view path, std::string_view bytes) {
    fs::path p = Host(drive, path);
    fs::create_directories(p.parent_path());
    std::ofstream out(p, std::ios::binary);
    out << bytes;
  }
  void MakeDir(char drive, std::string_view path) { fs::create_directories(Host(drive, path)); }
  std::string Read(char drive, std::string_view path) const {
    std::ifstream in(Host(drive, path), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  bool Exists(char drive, std::string_view path) const { return fs::exists(Host(drive, path)); }

  // DOS's view: attributes through 4301h, stamps through 5700h and 5701h.
  void SetAttributes(std::string name, uint16_t attributes) {
    pc::Regs r = Dos({.ax = 0x4301, .cx = attributes, .dx = 0, .ds_host = Asciiz(name)});
    if (r.carry()) ADD_FAILURE() << "4301h " << name << ": " << r.ax;
  }
  void SetStamp(std::string name, uint16_t date, uint16_t time) {
    pc::Regs open = Dos({.ax = 0x3D02, .dx = 0, .ds_host = Asciiz(name)});
    ASSERT_FALSE(open.carry()) << name;
    Dos({.ax = 0x5701, .bx = open.ax, .cx = time, .dx = date});
    Dos({.ax = 0x3E00, .bx = open.ax});
  }
  void ChangeDir(std::string path) {
    pc::Regs r = Dos({.ax = 0x3B00, .dx = 0, .ds_host = Asciiz(path)});
    if (r.carry()) ADD_FAILURE() << "3Bh " << path << ": " << r.ax;
  }
  // Date in DX, time in CX.
  pc::Regs Stamp(std::string name) {
    pc::Regs open = Dos({.ax = 0x3D00, .dx = 0, .ds_host = Asciiz(name)});
    EXPECT_FALSE(open.carry()) << name;
    pc::Regs stamp = Dos({.ax = 0x5700, .bx = open.ax});
    Dos({.ax = 0x3E00, .bx = open.ax});
    return stamp;
  }
  int OpenEntries() { return pc::KernelOf(*machine_).open_entries(); }

  // What the console shows: empty as long as DOS's prompt never came up.
  const std::string& transcript() { return pc::KernelOf(*machine_).transcript(); }

  // Raises a critical error on the drive: what an INT 21h call meets before DOS does its work.
  pc::CriticalAnswer RaiseCritical(uint8_t device_code, bool allow_ignore = false) {
    pc::CriticalError e;
    e.drive = 2;
    e.code = device_code;
    e.allow_ignore = allow_ignore;
    return pc::KernelOf(*machine_).RaiseCriticalError(e);
  }

  // Sees every INT 21h call before DOS.
  std::function<void(pc::Regs&)> before_dos;
  uint32_t free_string_storage = 100000;
  uint32_t free_memory = 100000;

 private:
  fs::path Add(char letter, pc::DriveConfig config, bool with_folder) {
    fs::path folder = root_.path() / std::string(1, letter);
    if (with_folder) {
      fs::create_directories(folder);
      config.path = folder;
    }
    Expect(drives_.Configure(letter, config));
    return folder;
  }
  static void Expect(const std::string& error) {
    if (!error.empty()) ADD_FAILURE() << error;
  }
  uint8_t* Asciiz(std::string& name) {
    name.push_back('\0');
    return reinterpret_cast<uint8_t*>(name.data());
  }

  TempDir root_;
  pc::DriveTable drives_{pc::HostFolders()};
  PcBuilder builder_;
  std::unique_ptr<pc::Machine> machine_;
  pc::DosFileCalls* calls_ = nullptr;
  std::unique_ptr<services::Services> services_;
};

}  // namespace harness
