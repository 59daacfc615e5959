// The names of the BBS host's files, each joined to its directory with no
// separator in between.
#pragma once

#include <string_view>

namespace quorix {

inline constexpr std::string_view kHostConfigFileName = "makewild.dat";  // in the home directory
inline constexpr std::string_view kUserFileName = "allusers.dat";        // in the users directory
inline constexpr std::string_view kFileRecordsFileName = "allfiles.dat";  // in the files directory
inline constexpr std::string_view kFileAreasFileName = "filearea.dat";    // in the home directory
// A node's activity log is this prefix and the node number in three digits.
inline constexpr std::string_view kActivityLogPrefix = "Activity.";

}  // namespace quorix
