#include <filesystem>
#include <fstream>

#include "frontend/commands.h"
#include "frontend/standard_programs.h"

namespace frontend {

// Until the installer's demo PC exists, the demo sets up a folder with the greeting program and
// runs it once with a scripted key.
int DemoCommand(std::span<const std::string> args, std::ostream& out, std::ostream& err) {
  std::filesystem::path dir = args.empty() ? "demo-pc" : args[0];
  std::error_code ec;
  std::filesystem::create_directories(dir / "A", ec);
  if (ec) {
    err << "qvpc demo: cannot create " << (dir / "A").string() << ": " << ec.message() << "\n";
    return 1;
  }
  auto file = pc::BuildProgramFile(HelloProgram());
  std::ofstream(dir / "A" / "HELLO.EXE", std::ios::binary)
      .write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
  std::ofstream(dir / "keys") << "\"y\"\n";
  std::vector<std::string> run = {
      "--drive",  "A:" + (dir / "A").string(),    "--keys", (dir / "keys").string(),
      "--screen", (dir / "last.screen").string(), "HELLO"};
  int status = RunCommand(run, out, err);
  std::ifstream screen(dir / "last.screen");
  std::string line;
  for (int i = 0; i < 3 && std::getline(screen, line); ++i) out << line << "\n";
  out << "(qvpc ran A:HELLO on " << dir.string() << "; return code " << status << ")\n";
  return status;
}

}  // namespace frontend
