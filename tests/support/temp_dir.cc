/*
 * Gives tests a scratch directory that lives as long as its object, a scoped change of the current
 * directory, and a description of where two byte strings part. The methods that take a relative
 * name join it to path_ through Host. Setting up, reading and writing report failure by throwing,
 * while the clean-up in ~TempDir ignores errors. A ScopedCurrentDir that enters a TempDir should
 * be declared after it, so that the old directory is restored before the tree is removed.
 */
#include "tests/support/temp_dir.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

namespace quorix::testing {

TempDir::TempDir() {
  // A fresh directory of a random name; create_directory fails on an existing one.
  static std::mt19937_64 random{std::random_device{}()};
  const std::filesystem::path base = std::filesystem::temp_directory_path();
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::filesystem::path candidate = base / ("quorix-test-" + std::to_string(random() % 1000000000));
    std::error_code error;
    // True only when this very call made the directory, so a name already taken, or an error,
    // leads to another attempt.
    if (std::filesystem::create_directory(candidate, error)) {
      path_ = candidate.string();
      return;
    }
  }
  throw std::runtime_error("cannot create a temporary directory in " + base.string());
}

TempDir::~TempDir() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

void TempDir::WriteFile(std::string_view relative, std::string_view bytes) const {
  const std::filesystem::path file = Host(relative);
  // Missing parents are made first, so "OUT/A.BBS" needs no MakeDir("OUT") before it.
  std::filesystem::create_directories(file.parent_path());
  // Binary mode keeps "\r\n" and Ctrl-Z bytes as given on Windows too.
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + file.string());
}

void TempDir::WriteFile(std::string_view relative, std::span<const std::byte> bytes) const {
  WriteFile(relative, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

void TempDir::MakeDir(std::string_view relative) const {
  std::filesystem::create_directories(Host(relative));
}

std::string TempDir::ReadFile(std::string_view relative) const {
  std::ifstream in(Host(relative), std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + Host(relative));
  std::ostringstream content;
  // An empty file sets the fail bit of `content` here, yet str() still gives the right, empty
  // result.
  content << in.rdbuf();
  return content.str();
}

bool TempDir::Exists(std::string_view relative) const { return std::filesystem::exists(Host(relative)); }

std::vector<std::string> TempDir::Names() const {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(path_)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

ScopedCurrentDir::ScopedCurrentDir(const std::string& path) {
  // Saved before the change: if that fails, the constructor throws and no destructor runs, but the
  // old directory is still current.
  previous_ = std::filesystem::current_path().string();
  std::error_code error;
  std::filesystem::current_path(path, error);
  if (error) throw std::runtime_error("cannot change to " + path + ": " + error.message());
}

ScopedCurrentDir::~ScopedCurrentDir() {
  std::error_code error;
  std::filesystem::current_path(previous_, error);
  if (error) std::abort();
}

std::string FirstDifference(std::string_view expected, std::string_view actual) {
  std::size_t offset = 0;
  while (offset < expected.size() && offset < actual.size() && expected[offset] == actual[offset]) ++offset;
  if (offset == expected.size() && offset == actual.size()) return "identical";
  // The search starts one byte before the difference, so a line end that itself differs counts
  // with the line it closes. For "ab\ncd" against "ab\ncx" the offset is 4, the line end is found
  // at 2, line_start becomes 3 and the line number 2.
  std::size_t line_start = expected.rfind('\n', offset == 0 ? 0 : offset - 1);
  line_start = (line_start == std::string_view::npos || offset == 0) ? 0 : line_start + 1;
  std::size_t line_number = 1;
  for (std::size_t i = 0; i < line_start; ++i) line_number += expected[i] == '\n';
  auto line_at = [&](std::string_view text) {
    const std::size_t end = text.find('\n', line_start);
    return line_start > text.size() ? std::string() : std::string(text.substr(line_start, end == std::string_view::npos ? std::string_view::npos : end - line_start));
  };
  std::ostringstream out;
  out << "first difference at byte " << offset << " (line " << line_number << ")\n  expected: "
      << line_at(expected) << "\n  actual:   " << line_at(actual);
  return out.str();
}

}  // namespace quorix::testing
