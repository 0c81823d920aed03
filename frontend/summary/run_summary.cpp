#include "frontend/summary/run_summary.h"

#include <charconv>
#include <optional>
#include <span>
#include <string_view>
#include <system_error>

#include "frontend/screen/screen_dump.h"
#include "frontend/summary/dos_error_text.h"

namespace frontend {

namespace {

void SnapshotDirectory(pc::Medium& disk, const pc::DosPath& dir, FolderSnapshot& snap) {
  pc::MediumResult<std::vector<pc::DirEntry>> listed = disk.List(dir);
  if (!listed.ok()) return;
  for (const pc::DirEntry& e : listed.value) {
    const std::string name = e.name.ToString();
    if (name == "." || name == ".." || (e.attributes & pc::dos_attr::kVolume) != 0) continue;
    pc::DosPath path = dir;
    path.push_back(e.name);
    FileState& st = snap["\\" + pc::DosPathToString(path)];
    st.directory = e.is_directory();
    if (st.directory) {
      SnapshotDirectory(disk, path, snap);
      continue;
    }
    st.size_bytes = e.size_bytes;
    st.attributes = e.attributes;
    st.mtime_ns = pc::DosStampToUnixSeconds(e.stamp) * 1'000'000'000;
    pc::MediumResult<std::unique_ptr<pc::MediumFile>> file = disk.OpenFile(path, false);
    if (!file.ok()) continue;
    std::vector<uint8_t> buffer(32768);
    st.digest = kDigestStart;
    for (uint32_t offset = 0;;) {
      pc::MediumResult<uint32_t> got = file.value->Read(offset, buffer);
      if (!got.ok() || got.value == 0) break;
      st.digest = DigestMore(st.digest, std::span(buffer).first(got.value));
      offset += got.value;
    }
  }
}

// Splits off the first word of `text`.
std::string_view Word(std::string_view& text) {
  size_t blank = text.find(' ');
  std::string_view word = text.substr(0, blank);
  text = blank == std::string_view::npos ? std::string_view() : text.substr(blank + 1);
  return word;
}

std::optional<uint16_t> Number(std::string_view text) {
  uint16_t value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// "load NAME tail "TAIL" ok" or "... error N".
std::optional<std::string> DescribeLoad(std::string_view rest) {
  std::string_view name = Word(rest);
  constexpr std::string_view kTail = "tail \"";
  size_t close = rest.rfind("\" ");
  if (name.empty() || rest.substr(0, kTail.size()) != kTail || close == std::string_view::npos ||
      close < kTail.size()) {
    return std::nullopt;
  }
  std::string_view tail = rest.substr(kTail.size(), close - kTail.size());
  std::string_view result = rest.substr(close + 2);
  std::string program = Cp437TextToUtf8(name) + (tail.empty() ? "" : " " + Cp437TextToUtf8(tail));
  if (result == "ok") return "started " + program;
  if (Word(result) == "error") {
    if (std::optional<uint16_t> code = Number(result))
      return "could not start " + program + ": " + DosErrorText(*code);
  }
  return std::nullopt;
}

// "end NAME code N [type T]" or "end NAME abandoned".
std::optional<std::string> DescribeEnd(std::string_view rest) {
  std::string_view name = Word(rest);
  if (name.empty()) return std::nullopt;
  if (rest == "abandoned") return Cp437TextToUtf8(name) + " was still running when the run ended";
  if (Word(rest) != "code") return std::nullopt;
  std::optional<uint16_t> code = Number(Word(rest));
  if (!code) return std::nullopt;
  std::string line = Cp437TextToUtf8(name) + " ended with return code " + std::to_string(*code);
  if (rest.empty()) return line;
  if (Word(rest) != "type") return std::nullopt;
  std::optional<uint16_t> type = Number(rest);
  if (!type) return std::nullopt;
  static constexpr std::string_view kTypes[] = {"", " (Ctrl+Break)", " (critical error abort)",
                                                " (staying resident)"};
  return line + (*type < std::size(kTypes) ? std::string(kTypes[*type])
                                           : " (type " + std::to_string(*type) + ")");
}

// "media A: inserted PATH" or "media A: ejected".
std::optional<std::string> DescribeMedia(std::string_view rest) {
  std::string_view drive = Word(rest);
  if (drive.size() != 2 || drive[1] != ':') return std::nullopt;
  std::string_view what = Word(rest);
  if (what == "ejected" && rest.empty()) return "took the disk out of " + std::string(drive);
  if (what == "inserted" && !rest.empty())
    return "put " + std::string(rest) + " into " + std::string(drive);
  return std::nullopt;
}

// "critical A: code K answer WORD[ (nested)]".
std::optional<std::string> DescribeCritical(std::string_view rest) {
  std::string_view drive = Word(rest);
  if (drive.size() != 2 || Word(rest) != "code") return std::nullopt;
  std::optional<uint16_t> code = Number(Word(rest));
  if (!code || Word(rest) != "answer" || rest.empty()) return std::nullopt;
  return "critical error on " + std::string(drive) + " " + DeviceErrorWords(*code) + ", answered " +
         std::string(rest);
}

std::string DosPath(char drive, const std::string& path) {
  return std::string(1, drive) + ":" + Cp437TextToUtf8(path);
}

}  // namespace

uint64_t DigestMore(uint64_t hash, std::span<const uint8_t> bytes) {
  for (uint8_t b : bytes) hash = (hash ^ b) * 1099511628211ull;
  return hash;
}

FolderSnapshot SnapshotMedium(pc::Medium& disk) {
  FolderSnapshot snap;
  SnapshotDirectory(disk, {}, snap);
  return snap;
}

std::vector<std::string> DescribeChanges(char drive, const FolderSnapshot& before,
                                         const FolderSnapshot& after) {
  std::vector<std::string> out;
  for (const auto& [path, st] : after) {
    auto it = before.find(path);
    std::string size = " (" + std::to_string(st.size_bytes) + " bytes)";
    if (it == before.end() || it->second.directory != st.directory) {
      out.push_back(st.directory ? "added directory " + DosPath(drive, path)
                                 : "added " + DosPath(drive, path) + size);
    } else if (st.directory) {
      continue;
    } else if (it->second.digest != st.digest || it->second.size_bytes != st.size_bytes) {
      out.push_back("changed " + DosPath(drive, path) + size);
    } else if (it->second.attributes != st.attributes) {
      out.push_back("changed the attributes of " + DosPath(drive, path));
    } else if (it->second.mtime_ns != st.mtime_ns) {
      out.push_back("stamp changed " + DosPath(drive, path) + " (bytes and attributes as before)");
    }
  }
  for (const auto& [path, st] : before) {
    auto it = after.find(path);
    if (it == after.end() || it->second.directory != st.directory)
      out.push_back((st.directory ? "removed directory " : "removed ") + DosPath(drive, path));
  }
  return out;
}

std::vector<std::string> DescribeRun(const std::vector<std::string>& log) {
  std::vector<std::string> out;
  for (const std::string& line : log) {
    std::string_view rest = line;
    std::string_view kind = Word(rest);
    std::optional<std::string> words;
    if (kind == "load") {
      words = DescribeLoad(rest);
    } else if (kind == "end") {
      words = DescribeEnd(rest);
    } else if (kind == "media") {
      words = DescribeMedia(rest);
    } else if (kind == "critical") {
      words = DescribeCritical(rest);
    } else if (kind == "vector") {
      words = line;
    }
    if (words) out.push_back(std::move(*words));
  }
  return out;
}

}  // namespace frontend
