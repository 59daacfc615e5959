// What the program knows of the host directories it looks names up in: each
// directory is read once, on the first name whose letter case does not match
// an entry exactly, and kept up to date with the files this process creates
// and deletes there. A host folder of a million files is then read once per
// run rather than once per name.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorix {

class DirectoryCache {
 public:
  // Hands each entry name of a host directory to `add`; false when the
  // directory cannot be read.
  using ReadDirectory =
      std::function<bool(const std::string& directory, const std::function<void(std::string_view)>& add)>;

  explicit DirectoryCache(ReadDirectory read) : read_(std::move(read)) {}

  // The entry of `directory` that `name` stands for, as PickDosEntry (or
  // PickDosSearchEntry for a search) picks it among the entries; nothing when
  // none matches or the directory cannot be read (which is not kept). `key`
  // names the directory however its path is spelt (the host's file identity).
  std::optional<std::string> Find(const std::string& key, const std::string& directory, std::string_view name,
                                  bool search);

  // This process made or removed an entry of the directory with that key.
  void Added(const std::string& key, std::string_view name);
  void Removed(const std::string& key, std::string_view name);

 private:
  struct Entry {
    std::uint32_t hash = 0;    // of the name with a to z folded to A to Z
    std::uint32_t offset = 0;  // of the name's length byte in the listing's characters
  };
  // The names of the entries one after the other, each after a length byte,
  // and an index by the hash of the folded names: the entries a name stands
  // for are found without comparing it with the others, and a million names
  // take little room.
  struct Listing {
    std::string characters;
    std::vector<Entry> entries;  // sorted by hash
    std::string_view NameOf(const Entry& entry) const {
      const auto length = static_cast<unsigned char>(characters[entry.offset]);
      return std::string_view(characters).substr(entry.offset + 1, length);
    }
  };

  static void Add(Listing& listing, std::string_view name);

  ReadDirectory read_;
  std::mutex mutex_;  // the nodes' logs may be opened side by side
  std::map<std::string, Listing, std::less<>> listings_;
};

}  // namespace quorix
