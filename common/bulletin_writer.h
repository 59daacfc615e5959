// Writes a bulletin: created anew (an existing file of that name is replaced),
// line by line with CR LF ends, raw code page 437 bytes, every write checked.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "common/file_system.h"

namespace quorix {

// The credit line that closes every bulletin but the file list.
inline constexpr std::string_view kCreditLine = "Quorix v4.0 - from the Quorix Team";

class BulletinWriter {
 public:
  static Result<BulletinWriter> Create(FileSystem& files, std::string_view dos_path);

  BulletinWriter(BulletinWriter&&) = default;
  BulletinWriter& operator=(BulletinWriter&&) = default;
  // A bulletin left unclosed by an error exit keeps the lines written so far.
  ~BulletinWriter();

  // Text without a line end.
  Status Write(std::string_view text);
  // Text followed by CR LF.
  Status Line(std::string_view text = {});
  // Writes what is buffered and closes the file.
  Status Close();

  const std::string& name() const { return file_->name(); }
  // Bytes written so far, line ends included.
  std::uint64_t size() const { return size_; }

 private:
  explicit BulletinWriter(std::unique_ptr<File> file) : file_(std::move(file)) {}
  Status Flush();

  std::unique_ptr<File> file_;
  std::string buffer_;
  std::uint64_t size_ = 0;
};

}  // namespace quorix
