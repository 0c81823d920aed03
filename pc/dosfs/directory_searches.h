#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "pc/drives/dos_name.h"
#include "pc/drives/medium.h"

namespace pc {

// What find first and find next keep between calls: an id for every directory searched, which
// find records carry, and the listings of the last few directories searched, which find next
// walks instead of listing the directory again.
//
// Ids start at 1 and are never given to another directory: a directory keeps its id when it is
// renamed, and a removed directory's id is retired, so a search still running in it ends. A run
// would need more than four thousand million directories to use them up.
class DirectorySearches {
 public:
  struct Directory {
    uint8_t drive = 0;
    DosPath path;
  };
  struct Listing {
    const std::vector<DirEntry>* entries = nullptr;  // valid until the next call here
    // Goes up by one each time the directory is found to list otherwise than before, so a
    // search that counted its position in one version can tell when it must find its place.
    uint16_t version = 0;
  };

  // The id of the directory (searched before or not).
  uint32_t IdOf(uint8_t drive, const DosPath& path);
  // The directory an id names, or null for no directory or a removed one.
  const Directory* Find(uint32_t id) const;

  // A directory renamed or removed through DOS: ids follow a renamed directory and what lies
  // below it; a removed directory's id names nothing from now on.
  void Renamed(uint8_t drive, const DosPath& from, const DosPath& to);
  void Removed(uint8_t drive, const DosPath& path);

  // Keeps a listing find first has just made, for the searches that walk it.
  Listing Keep(uint32_t id, const std::shared_ptr<Medium>& medium, std::vector<DirEntry> entries);
  // The kept listing while the medium has changed nothing since it was made (find next), or
  // else a fresh one, kept in its place.
  MediumResult<Listing> Current(uint32_t id, const std::shared_ptr<Medium>& medium);

  // How many listings are kept: enough for a search in every level of a deep path at once.
  static constexpr size_t kKeptListings = 16;

 private:
  struct Searched {
    Directory directory;
    bool removed = false;
    uint16_t version = 0;
  };
  struct Kept {
    uint32_t id = 0;
    std::weak_ptr<Medium> medium;
    std::optional<uint64_t> change_count;
    std::vector<DirEntry> entries;
    uint64_t last_use = 0;
  };

  static std::string Key(uint8_t drive, const DosPath& path);
  Kept* KeptFor(uint32_t id);

  std::vector<Searched> searched_;  // by id - 1
  std::unordered_map<std::string, uint32_t> ids_;
  std::vector<Kept> kept_;
  uint64_t uses_ = 0;
};

}  // namespace pc
