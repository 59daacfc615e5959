// A temporary directory for a test, removed with everything in it afterwards.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quorix::testing {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  // Host path of a file inside the directory.
  std::string Host(std::string_view relative) const { return path_ + "/" + std::string(relative); }

  void WriteFile(std::string_view relative, std::string_view bytes) const;
  void WriteFile(std::string_view relative, std::span<const std::byte> bytes) const;
  void MakeDir(std::string_view relative) const;
  std::string ReadFile(std::string_view relative) const;
  bool Exists(std::string_view relative) const;
  // The names of the files and directories in it, sorted.
  std::vector<std::string> Names() const;

 private:
  std::string path_;
};

// Sets the current directory for a scope and restores it.
class ScopedCurrentDir {
 public:
  explicit ScopedCurrentDir(const std::string& path);
  ~ScopedCurrentDir();

 private:
  std::string previous_;
};

// Describes where two byte strings first differ: line number, byte offset and both lines.
std::string FirstDifference(std::string_view expected, std::string_view actual);

}  // namespace quorix::testing
