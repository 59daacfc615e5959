/*
 * Looks a drive letter up in the environment at each call of the table; an unset and an empty
 * variable both mean unmapped.
 */
#include "files/native_file_system.h"

#include <cstdlib>

#include "files/dos_path.h"

namespace quorix {

DriveTable EnvironmentDriveTable() {
  return [](char letter) -> std::optional<std::string> {
    const std::string variable = DriveVariable(letter);
    const char* value = std::getenv(variable.c_str());
    if (value == nullptr || *value == '\0') return std::nullopt;
    return std::string(value);
  };
}

}  // namespace quorix
