/*
 * Resolves DOS paths to open directories beneath a root descriptor and translates host errors into
 * medium statuses. Names are validated and turned into host names first; then one openat2 call
 * takes the whole path, or, where the host refuses that call, a loop opens one component after
 * another. Both ways refuse symbolic links, and a refusal of openat2 is remembered in the root for
 * later lookups.
 */
#include "pc/drives/host_lookup.h"

#include <linux/openat2.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <utility>

namespace pc {

namespace {

// What host errors mean on the medium; any other error is the device's.
constexpr std::pair<int, MediumStatus> kHostErrors[] = {
    {ENOENT, MediumStatus::kNotFound},      {ELOOP, MediumStatus::kNotFound},
    {ENOTDIR, MediumStatus::kPathNotFound}, {EEXIST, MediumStatus::kExists},
    {ENOTEMPTY, MediumStatus::kNotEmpty},   {ENOSPC, MediumStatus::kDiskFull},
    {EDQUOT, MediumStatus::kDiskFull},      {EFBIG, MediumStatus::kDiskFull},
    {EROFS, MediumStatus::kWriteProtected}, {EACCES, MediumStatus::kAccessDenied},
    {EPERM, MediumStatus::kAccessDenied},   {EXDEV, MediumStatus::kAccessDenied},
    {EISDIR, MediumStatus::kAccessDenied},  {EBUSY, MediumStatus::kAccessDenied},
};

// The first count components of path, as a host path relative to the root; empty when one of
// them can never be a visible directory.
std::optional<std::string> RelativeHostPath(const DosPath& path, size_t count) {
  // SUB and INNER with a count of 2 give "SUB/INNER". A count of zero gives an empty string, which
  // OpenDirectory never asks for.
  std::string relative;
  for (size_t i = 0; i < count; ++i) {
    const std::string host = HostNameOf(path[i]);
    if (host.empty()) return std::nullopt;
    if (i > 0) relative.push_back('/');
    relative += host;
  }
  return relative;
}

}  // namespace

MediumStatus StatusFromErrno(int error) {
  for (const auto& [host, status] : kHostErrors) {
    if (host == error) return status;
  }
  return MediumStatus::kIoError;
}

MediumStatus DirectoryStatusFromErrno(int error) {
  const MediumStatus status = StatusFromErrno(error);
  // ENOENT and ELOOP both arrive here as kNotFound; other statuses, such as access denied, pass
  // unchanged.
  return status == MediumStatus::kNotFound ? MediumStatus::kPathNotFound : status;
}

std::string HostNameOf(const DosName& name) {
  std::string host = name.ToString();
  if (!ParseHostName(host)) return {};
  return host;
}

UniqueFd OpenEntry(int dir_fd, const char* host, const struct stat& st) {
  // The entry may have been replaced since st was read: O_NOFOLLOW refuses a link, O_NONBLOCK
  // keeps a FIFO from blocking the open, and O_DIRECTORY fails if a directory has become something
  // else.
  int flags = O_RDONLY | kHostOpenFlags | (S_ISDIR(st.st_mode) ? O_DIRECTORY : 0);
  return UniqueFd(openat(dir_fd, host, flags));
}

MediumResult<OpenDir> HostRoot::OpenDirectory(const DosPath& path, size_t count, DirectoryUse use) {
  // The root is lent, not handed over, so the OpenDir does not close it.
  if (count == 0) return {MediumStatus::kOk, OpenDir(root_.get())};
  const std::optional<std::string> relative = RelativeHostPath(path, count);
  if (!relative) return {MediumStatus::kPathNotFound, OpenDir()};
  if (has_openat2_) {
    struct open_how how {};
    how.flags = (use == DirectoryUse::kLookUp ? O_PATH : O_RDONLY) | O_DIRECTORY | O_CLOEXEC;
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
    for (int attempt = 0; attempt < 4; ++attempt) {
      const long fd = syscall(SYS_openat2, root_.get(), relative->c_str(), &how, sizeof how);
      if (fd >= 0) return {MediumStatus::kOk, OpenDir(UniqueFd(static_cast<int>(fd)))};
      // EAGAIN: a rename on the host raced the lookup.
      if (errno == EAGAIN || errno == EINTR) continue;
      // EPERM here is taken as a refusal of the call itself, so it leads to the walk and not to
      // kAccessDenied.
      if (errno == ENOSYS || errno == EPERM || errno == EINVAL) break;
      return {DirectoryStatusFromErrno(errno), OpenDir()};
    }
    // After four EAGAIN or EINTR failures this call also walks, but openat2 stays on for the next
    // one.
    if (errno == ENOSYS || errno == EPERM || errno == EINVAL) has_openat2_ = false;
  }
  UniqueFd fd;
  int at = root_.get();
  for (size_t i = 0; i < count; ++i) {
    UniqueFd next(openat(at, HostNameOf(path[i]).c_str(), kHostDirectoryFlags));
    if (!next.valid()) return {DirectoryStatusFromErrno(errno), OpenDir()};
    // The assignment closes the previous directory, so it has to come after the openat that used
    // it.
    fd = std::move(next);
    at = fd.get();
  }
  return {MediumStatus::kOk, OpenDir(std::move(fd))};
}

}  // namespace pc
