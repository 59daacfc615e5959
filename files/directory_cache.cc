#include "files/directory_cache.h"

#include <algorithm>
#include <tuple>

#include "files/dos_path.h"

namespace quorix {

namespace {

// FNV-1a over the folded characters.
std::uint32_t FoldedHash(std::string_view name) {
  std::uint32_t hash = 0x811c9dc5u;
  for (const char c : name) {
    hash ^= static_cast<unsigned char>(FoldDosCase(c));
    hash *= 0x01000193u;
  }
  return hash;
}

// Orders entries against a hash value.
struct HashLess {
  template <typename Entry>
  bool operator()(const Entry& entry, std::uint32_t value) const { return entry.hash < value; }
  template <typename Entry>
  bool operator()(std::uint32_t value, const Entry& entry) const { return value < entry.hash; }
};

}  // namespace

void DirectoryCache::Add(Listing& listing, std::string_view name) {
  // Host names are at most 255 bytes; a longer one could not be opened by its name anyway.
  name = name.substr(0, 255);
  listing.entries.push_back(Entry{FoldedHash(name), static_cast<std::uint32_t>(listing.characters.size())});
  listing.characters.push_back(static_cast<char>(name.size()));
  listing.characters.append(name);
}

std::optional<std::string> DirectoryCache::Find(const std::string& key, const std::string& directory,
                                                std::string_view name, bool search) {
  const std::lock_guard<std::mutex> lock(mutex_);
  auto found = listings_.find(key);
  if (found == listings_.end()) {
    Listing listing;
    if (!read_(directory, [&](std::string_view entry) { Add(listing, entry); })) return std::nullopt;
    std::stable_sort(listing.entries.begin(), listing.entries.end(),
                     [](const Entry& a, const Entry& b) { return a.hash < b.hash; });
    found = listings_.emplace(key, std::move(listing)).first;
  }
  const Listing& listing = found->second;
  // An exact match wins, else the first match in byte order: of every entry
  // for wildcards, of those whose folded name hashes alike otherwise.
  const bool wildcards = search && HasDosWildcards(name);
  auto first = listing.entries.begin();
  auto last = listing.entries.end();
  if (!wildcards) std::tie(first, last) = std::equal_range(first, last, FoldedHash(name), HashLess{});
  std::optional<std::string_view> best;
  for (auto it = first; it != last; ++it) {
    const std::string_view entry = listing.NameOf(*it);
    if (entry == name) return std::string(entry);
    const bool matches = wildcards ? MatchesDosWildcards(name, entry) : EqualIgnoringDosCase(entry, name);
    if (matches && (!best || entry < *best)) best = entry;
  }
  if (!best) return std::nullopt;
  return std::string(*best);
}

void DirectoryCache::Added(const std::string& key, std::string_view name) {
  const std::lock_guard<std::mutex> lock(mutex_);
  const auto found = listings_.find(key);
  if (found == listings_.end()) return;  // read when first needed, with the entry
  Listing& listing = found->second;
  const auto [first, last] = std::equal_range(listing.entries.begin(), listing.entries.end(), FoldedHash(name),
                                              HashLess{});
  if (std::any_of(first, last, [&](const Entry& entry) { return listing.NameOf(entry) == name; })) return;
  const auto place = last - listing.entries.begin();
  Add(listing, name);
  std::rotate(listing.entries.begin() + place, listing.entries.end() - 1, listing.entries.end());
}

void DirectoryCache::Removed(const std::string& key, std::string_view name) {
  const std::lock_guard<std::mutex> lock(mutex_);
  const auto found = listings_.find(key);
  if (found == listings_.end()) return;
  Listing& listing = found->second;
  const auto [first, last] = std::equal_range(listing.entries.begin(), listing.entries.end(), FoldedHash(name),
                                              HashLess{});
  // The name's characters stay behind, unused, until the run ends.
  const auto held = std::find_if(first, last, [&](const Entry& entry) { return listing.NameOf(entry) == name; });
  if (held != last) listing.entries.erase(held);
}

}  // namespace quorix
