// The rules of DOS paths, without touching any file system: separators, drive
// letters, letter case, name and extension, wildcards. The platform file
// systems and the in-memory one of the tests share them.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quorix {

// "\" and "/" both separate components.
inline bool IsDosSeparator(char c) { return c == '\\' || c == '/'; }

// ASCII letters only, as the DOS file system folds names; other bytes of code
// page 437 keep their value.
inline char FoldDosCase(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 0x20) : c; }
bool EqualIgnoringDosCase(std::string_view a, std::string_view b);

// The environment variable that maps a drive letter to a host directory.
std::string DriveVariable(char letter);  // 'C' -> "QUORIX_DRIVE_C"

struct ParsedDosPath {
  std::optional<char> drive;             // upper-case, when the path starts with "X:"
  bool from_root = false;                // a separator follows the drive (or starts the path)
  std::vector<std::string> components;   // the non-empty components, as written
  bool ends_in_separator = false;        // then the path names no file
};

ParsedDosPath ParseDosPath(std::string_view dos_path);

struct DosPathParts {
  std::string directory;  // up to and including the last "\", "/" or ":"
  std::string name;       // up to its first ".", first 8 characters
  std::string extension;  // from that "." on, dot included, first 4 characters
};

DosPathParts SplitDosPath(std::string_view path);

bool HasDosWildcards(std::string_view name);

// Matches a directory entry's name against a search name as the DOS search
// does: name and extension (split at the first ".") are matched separately,
// letter case ignored; "?" stands for one character, or none at the end of a
// part; "*" stands for the rest of the part.
bool MatchesDosWildcards(std::string_view pattern, std::string_view entry_name);

// The entry of a directory that a name stands for when it is opened: an exact
// match, else the first case-insensitive match in byte order. Wildcards are
// plain characters here.
std::optional<std::string> PickDosEntry(std::span<const std::string> entries, std::string_view name);

// The entry that a directory search finds: as PickDosEntry for a plain name;
// for a name with wildcards the first match in byte order.
std::optional<std::string> PickDosSearchEntry(std::span<const std::string> entries, std::string_view name);

}  // namespace quorix
