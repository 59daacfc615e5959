// The settings file as TOML text: `show` writes every field the program
// reads, `new --from` reads the same form back onto a file of defaults.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "activity/node_stats.h"
#include "text/status.h"

namespace quorix::tools {

// Labels a sysop recognises: classic baud rates, the common transfer
// protocols and the usual caller activities, with their log texts.
ActivityLabels DefaultActivityLabels();

// A complete settings file (all 255 node records, 59408 bytes): report
// switches off, no nodes or areas, empty paths, the default labels and
// zeroed statistics.
std::vector<std::byte> DefaultSettingsFile();

// The defaults with every field the TOML text gives put over them. Unknown
// sections or keys, wrong types and values that do not fit are refused with
// the source name, line and field.
Result<std::vector<std::byte>> SettingsFromToml(std::string_view text, std::string_view source);

// Every field the program reads, in the form SettingsFromToml reads. A file
// shorter than the 2108-byte SettingsRecord is error 100.
Result<std::string> SettingsToToml(std::span<const std::byte> stored, std::string_view path);

// A commented description to start from: every report on (DirVideo off),
// nodes 1-4, file areas 1-999, the host in BBS\ and the bulletins in OUT\,
// the default labels. `new` without --from writes it.
std::string TemplateToml();

// A TOML string for a UTF-8 text (a literal string where possible).
std::string TomlString(std::string_view utf8);

}  // namespace quorix::tools
