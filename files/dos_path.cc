/*
 * Takes DOS paths apart and matches names by text alone. ParseDosPath gives the components for
 * walking a path, SplitDosPath the shortened name and extension. The two Pick functions share
 * PickEntry, which compares whole names or, for a search with wildcards, the parts on either side
 * of the first dot.
 */
#include "files/dos_path.h"

#include <algorithm>

#include "text/fixed_string.h"

namespace quorix {

namespace {

// Matches one part (name or extension) of a search name.
bool MatchesPart(std::string_view pattern, std::string_view part) {
  std::size_t i = 0;
  for (; i < pattern.size(); ++i) {
    if (pattern[i] == '*') return true;  // the rest of the part, whatever it is
    if (i >= part.size()) {
      // "A?" matches "A": the "?" is passed over, and i ends at 2, beyond the part's single
      // character.
      if (pattern[i] != '?') return false;  // "?" at the end also stands for nothing
      continue;
    }
    if (pattern[i] != '?' && FoldDosCase(pattern[i]) != FoldDosCase(part[i])) return false;
  }
  // The pattern is used up, so the part must be too: "AB" against "ABC" stops at 2 of 3 and fails.
  return i >= part.size();
}

std::pair<std::string_view, std::string_view> NameAndExtension(std::string_view file_name) {
  // "A.B.C" splits into "A" and "B.C". Without a dot the extension is empty, so "*" does not match
  // "A.TXT", while "*.*" matches "README".
  const auto dot = file_name.find('.');
  if (dot == std::string_view::npos) return {file_name, {}};
  return {file_name.substr(0, dot), file_name.substr(dot + 1)};
}

}  // namespace

bool EqualIgnoringDosCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (FoldDosCase(a[i]) != FoldDosCase(b[i])) return false;
  }
  return true;
}

std::string DriveVariable(char letter) { return std::string("QUORIX_DRIVE_") + FoldDosCase(letter); }

ParsedDosPath ParseDosPath(std::string_view dos_path) {
  std::string_view rest = dos_path;
  ParsedDosPath parsed;
  if (rest.size() >= 2 && rest[1] == ':' &&
      ((rest[0] >= 'A' && rest[0] <= 'Z') || (rest[0] >= 'a' && rest[0] <= 'z'))) {
    parsed.drive = FoldDosCase(rest[0]);
    rest.remove_prefix(2);
  }
  parsed.from_root = !rest.empty() && IsDosSeparator(rest.front());
  // Both flags are set for "\" alone, which has no components; "C:" sets neither.
  parsed.ends_in_separator = !rest.empty() && IsDosSeparator(rest.back());
  while (!rest.empty()) {
    std::size_t cut = 0;
    while (cut < rest.size() && !IsDosSeparator(rest[cut])) ++cut;
    if (cut > 0) parsed.components.emplace_back(rest.substr(0, cut));
    // Takes the separator along with the component; the last one may have none after it, hence the
    // min. In "BBS\\X" the second separator gives a cut of 0 and adds no component.
    rest.remove_prefix(std::min(rest.size(), cut + 1));
  }
  return parsed;
}

DosPathParts SplitDosPath(std::string_view path) {
  DosPathParts parts;
  // The colon counts here too, so "C:X.DAT" has the directory "C:".
  const auto last = path.find_last_of("\\/:");
  const std::size_t name_start = last == std::string_view::npos ? 0 : last + 1;
  parts.directory = std::string(path.substr(0, name_start));
  const std::string_view rest = path.substr(name_start);
  const auto dot = rest.find('.');
  parts.name = CutTo(rest.substr(0, dot), 8);
  if (dot != std::string_view::npos) parts.extension = CutTo(rest.substr(dot), 4);
  return parts;
}

bool HasDosWildcards(std::string_view name) { return name.find_first_of("*?") != std::string_view::npos; }

bool MatchesDosWildcards(std::string_view pattern, std::string_view entry_name) {
  if (entry_name == "." || entry_name == "..") return false;
  const auto [pattern_name, pattern_extension] = NameAndExtension(pattern);
  const auto [name, extension] = NameAndExtension(entry_name);
  return MatchesPart(pattern_name, name) && MatchesPart(pattern_extension, extension);
}

namespace {

std::optional<std::string> PickEntry(std::span<const std::string> entries, std::string_view name,
                                     bool wildcards) {
  const std::string* best = nullptr;
  for (const std::string& entry : entries) {
    // An exact match ends the search, even for a name with wildcards. Otherwise the smallest match
    // is kept, so the result does not depend on the order of the entries.
    if (entry == name) return entry;
    const bool matches = wildcards ? MatchesDosWildcards(name, entry) : EqualIgnoringDosCase(entry, name);
    if (matches && (best == nullptr || entry < *best)) best = &entry;
  }
  if (best == nullptr) return std::nullopt;
  return *best;
}

}  // namespace

std::optional<std::string> PickDosEntry(std::span<const std::string> entries, std::string_view name) {
  return PickEntry(entries, name, false);
}

std::optional<std::string> PickDosSearchEntry(std::span<const std::string> entries, std::string_view name) {
  return PickEntry(entries, name, HasDosWildcards(name));
}

}  // namespace quorix
