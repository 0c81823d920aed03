/*
 * Gives each searched directory a lasting id and keeps recent listings so that a search can go on
 * without reading the directory again. An id is an index into searched_ plus one, and ids_ leads
 * from drive and path to it, so renames and removals have to update both. Current serves a kept
 * listing while it still holds; otherwise it lists the medium and passes the result to Keep, which
 * reuses the least recently used slot once all are taken.
 */
#include "pc/dosfs/directory_searches.h"

#include <algorithm>

namespace pc {

namespace {

// Order counts as well as content, since a position in one listing only fits another with the same
// sequence. Lists of different lengths are unequal.
bool SameEntries(const std::vector<DirEntry>& a, const std::vector<DirEntry>& b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                    [](const DirEntry& x, const DirEntry& y) {
                      return x.name == y.name && x.attributes == y.attributes &&
                             x.stamp == y.stamp && x.size_bytes == y.size_bytes;
                    });
}

// A path starts with itself, so a renamed directory matches along with those below it. The size
// test comes first because std::equal would read past the end of a shorter path.
bool StartsWith(const DosPath& path, const DosPath& prefix) {
  return path.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), path.begin());
}

}  // namespace

std::string DirectorySearches::Key(uint8_t drive, const DosPath& path) {
  // The drive, then each name's 11 bytes.
  std::string key(1 + path.size() * DosName::kBytes, static_cast<char>(drive));
  // Names have a fixed width and need no separator: two names make 1 + 2 * 11 = 23 bytes, the
  // second starting at offset 12.
  for (size_t i = 0; i < path.size(); ++i)
    std::copy(path[i].bytes.begin(), path[i].bytes.end(), key.begin() + 1 + i * DosName::kBytes);
  return key;
}

uint32_t DirectorySearches::IdOf(uint8_t drive, const DosPath& path) {
  auto [it, added] = ids_.try_emplace(Key(drive, path), 0);
  if (added) {
    searched_.push_back({{drive, path}, false, 0});
    // The size after the push is the id: the first directory sits at index 0 and gets 1.
    it->second = static_cast<uint32_t>(searched_.size());
  }
  return it->second;
}

const DirectorySearches::Directory* DirectorySearches::Find(uint32_t id) const {
  if (id == 0 || id > searched_.size() || searched_[id - 1].removed) return nullptr;
  return &searched_[id - 1].directory;
}

void DirectorySearches::Renamed(uint8_t drive, const DosPath& from, const DosPath& to) {
  for (size_t i = 0; i < searched_.size(); ++i) {
    Searched& s = searched_[i];
    if (s.removed || s.directory.drive != drive || !StartsWith(s.directory.path, from)) continue;
    DosPath moved = to;
    // Renaming A to X turns the path A, B, C into X, B, C: only the names after the prefix are
    // carried over.
    moved.insert(moved.end(), s.directory.path.begin() + static_cast<std::ptrdiff_t>(from.size()),
                 s.directory.path.end());
    ids_.erase(Key(drive, s.directory.path));
    s.directory.path = std::move(moved);
    const uint32_t id = static_cast<uint32_t>(i + 1);
    auto [it, added] = ids_.try_emplace(Key(drive, s.directory.path), id);
    if (!added) {
      // The name was a directory that went away on the host: its searches end.
      searched_[it->second - 1].removed = true;
      it->second = id;
    }
  }
}

void DirectorySearches::Removed(uint8_t drive, const DosPath& path) {
  auto it = ids_.find(Key(drive, path));
  if (it == ids_.end()) return;
  searched_[it->second - 1].removed = true;
  // Current looks at kept listings before it asks Find, so one left here would still be served for
  // the removed directory.
  std::erase_if(kept_, [id = it->second](const Kept& k) { return k.id == id; });
  ids_.erase(it);
}

DirectorySearches::Kept* DirectorySearches::KeptFor(uint32_t id) {
  auto it = std::find_if(kept_.begin(), kept_.end(), [id](const Kept& k) { return k.id == id; });
  return it == kept_.end() ? nullptr : &*it;
}

DirectorySearches::Listing DirectorySearches::Keep(uint32_t id,
                                                   const std::shared_ptr<Medium>& medium,
                                                   std::vector<DirEntry> entries) {
  Searched& searched = searched_[id - 1];
  Kept* kept = KeptFor(id);
  if (kept == nullptr) {
    // With no earlier listing to compare against, the directory counts as changed; its first
    // listing therefore has version 1.
    ++searched.version;
    if (kept_.size() < kKeptListings) {
      kept = &kept_.emplace_back();
    } else {
      kept = &*std::min_element(kept_.begin(), kept_.end(), [](const Kept& a, const Kept& b) {
        return a.last_use < b.last_use;
      });
    }
  } else if (kept->medium.lock() != medium || !SameEntries(kept->entries, entries)) {
    ++searched.version;
  }
  kept->id = id;
  kept->medium = medium;
  kept->change_count = medium->ChangeCount();
  kept->entries = std::move(entries);
  kept->last_use = ++uses_;
  return {&kept->entries, searched.version};
}

MediumResult<DirectorySearches::Listing> DirectorySearches::Current(
    uint32_t id, const std::shared_ptr<Medium>& medium) {
  // A listing without a change count cannot be shown to be current, so it is made anew each time.
  // A medium that is gone locks to null and does not match.
  if (Kept* kept = KeptFor(id); kept != nullptr && kept->change_count &&
                                kept->medium.lock() == medium &&
                                kept->change_count == medium->ChangeCount()) {
    kept->last_use = ++uses_;
    return {MediumStatus::kOk, {&kept->entries, searched_[id - 1].version}};
  }
  const Directory* directory = Find(id);
  if (directory == nullptr) return {MediumStatus::kPathNotFound, {}};
  MediumResult<std::vector<DirEntry>> listing = medium->List(directory->path);
  if (!listing.ok()) return {listing.status, {}};
  return {MediumStatus::kOk, Keep(id, medium, std::move(listing.value))};
}

}  // namespace pc
