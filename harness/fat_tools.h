#pragma once

// Test support: runs the standard FAT tools (dosfstools' fsck.fat and mkfs.fat, mtools' mdir,
// minfo, mtype, mattrib, mcopy) on images. Header-only, for test binaries. A test that needs a
// tool the machine lacks skips itself with QV_NEED_TOOL.

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

extern char** environ;

namespace harness {

// The tool's path, from PATH or the sbin folders where dosfstools lives; empty when absent.
inline std::filesystem::path FindTool(std::string_view name) {
  std::string dirs = std::getenv("PATH") ? std::getenv("PATH") : "";
  dirs += ":/usr/sbin:/sbin:/usr/local/sbin";
  size_t start = 0;
  while (start <= dirs.size()) {
    size_t end = std::min(dirs.find(':', start), dirs.size());
    std::filesystem::path candidate = std::filesystem::path(dirs.substr(start, end - start)) / name;
    if (end > start && ::access(candidate.c_str(), X_OK) == 0) return candidate;
    start = end + 1;
  }
  return {};
}

struct ToolRun {
  int exit_code = -1;  // -1: the tool did not start or did not end normally
  std::string output;  // standard output and standard error together
};

// Runs the tool with these arguments, in the C locale, with mtools told not to check the
// geometry against a floppy drive's.
inline ToolRun RunTool(const std::filesystem::path& tool, const std::vector<std::string>& args) {
  ToolRun run;
  char out_name[] = "/tmp/qvpc-tool-XXXXXX";
  int out = ::mkstemp(out_name);
  if (out < 0) return run;
  // Stamps in UTC, as the DOS layer keeps host times.
  std::vector<std::string> env_strings = {"LC_ALL=C", "MTOOLS_SKIP_CHECK=1", "MTOOLS_NO_VFAT=1",
                                          "MTOOLSRC=/dev/null", "TZ=UTC"};
  for (char** e = environ; *e != nullptr; ++e) {
    std::string_view entry = *e;
    if (entry.rfind("LC_", 0) != 0 && entry.rfind("LANG", 0) != 0 &&
        entry.rfind("MTOOLS", 0) != 0 && entry.rfind("TZ=", 0) != 0)
      env_strings.emplace_back(entry);
  }
  std::vector<char*> env;
  for (std::string& s : env_strings) env.push_back(s.data());
  env.push_back(nullptr);
  std::vector<std::string> argv_strings = {tool.string()};
  argv_strings.insert(argv_strings.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& s : argv_strings) argv.push_back(s.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out, STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, out, STDERR_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  pid_t pid = 0;
  int spawned = ::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), env.data());
  posix_spawn_file_actions_destroy(&actions);
  ::close(out);
  if (spawned == 0) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status)) run.exit_code = WEXITSTATUS(status);
  }
  std::ifstream in(out_name, std::ios::binary);
  run.output.assign(std::istreambuf_iterator<char>(in), {});
  ::unlink(out_name);
  return run;
}

// The mtools name of the file system in an image at this byte offset ("IMG@@32256").
inline std::string MtoolsImage(const std::filesystem::path& image, uint64_t offset = 0) {
  return offset == 0 ? image.string() : image.string() + "@@" + std::to_string(offset);
}

// A copy of `size` bytes of the image from `offset`: a partition as fsck.fat, which has no
// offset option, can check it.
inline void CopyImageRange(const std::filesystem::path& image, uint64_t offset, uint64_t size,
                           const std::filesystem::path& copy) {
  std::ifstream in(image, std::ios::binary);
  std::ofstream out(copy, std::ios::binary | std::ios::trunc);
  in.seekg(static_cast<std::streamoff>(offset));
  std::vector<char> buffer(1 << 20);
  while (size > 0 && in) {
    auto chunk = static_cast<std::streamsize>(std::min<uint64_t>(size, buffer.size()));
    in.read(buffer.data(), chunk);
    out.write(buffer.data(), in.gcount());
    size -= static_cast<uint64_t>(in.gcount());
  }
}

}  // namespace harness

#define QV_NEED_TOOL(var, name)                                \
  const std::filesystem::path var = ::harness::FindTool(name); \
  if (var.empty()) GTEST_SKIP() << (name) << " is not installed (dosfstools, mtools)"
