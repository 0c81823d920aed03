/*
 * Tests and writes output files through POSIX calls. Both functions return bare errno text, empty
 * on success, and leave it to the caller to add the path with CannotWrite.
 */
#include "frontend/output_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace frontend {

namespace {

std::string Reason(int error) {
  return std::generic_category().message(error);
}

}  // namespace

std::string CannotWrite(const std::filesystem::path& path, std::string_view reason) {
  return "cannot write " + path.string() + ": " + std::string(reason);
}

std::string OutputFileProblem(const std::filesystem::path& path) {
  // Non-blocking, so that a FIFO with no reader yet is not waited on here.
  int fd = open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd >= 0) {
    close(fd);
    return {};
  }
  if (errno == ENXIO) return {};  // a FIFO that nobody reads yet
  if (errno != ENOENT) return Reason(errno);
  // With O_EXCL the unlink below can only follow a creation by this call, not the opening of a
  // file that appeared since the first open.
  fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) return Reason(errno);
  close(fd);
  unlink(path.c_str());
  return {};
}

std::string WriteOutputFile(const std::filesystem::path& path, std::string_view data) {
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return Reason(errno);
  while (!data.empty()) {
    ssize_t n = write(fd, data.data(), data.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // Taken before close, which may overwrite errno; a zero return sets none, so ENOSPC stands
      // in.
      int error = n < 0 ? errno : ENOSPC;
      close(fd);
      return Reason(error);
    }
    // After a short write, say 4 of 10 bytes, the loop goes on with the other 6.
    data.remove_prefix(static_cast<size_t>(n));
  }
  if (close(fd) != 0) return Reason(errno);
  return {};
}

}  // namespace frontend
