// Writes a bulletin: created anew, line by line with CR LF ends, raw code page
// 437 bytes, every write checked. The bulletin replaces an existing file of
// that name only as a whole, when it is closed (FileSystem::CreateWhole).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "files/file_system.h"

namespace quorix {

// The credit line that closes every bulletin but the file list.
inline constexpr std::string_view kCreditLine = "Quorix v4.0 - from the Quorix Team";

class BulletinWriter {
 public:
  static Result<BulletinWriter> Create(FileSystem& files, std::string_view dos_path);

  BulletinWriter(BulletinWriter&&) = default;
  BulletinWriter& operator=(BulletinWriter&&) = default;
  // A bulletin left unclosed by an error exit leaves the path as it was.
  ~BulletinWriter() = default;

  // Text without a line end. A text of 64 KiB or more is written to the
  // file at once rather than copied through the buffer.
  Status Write(std::string_view text);
  // Text followed by CR LF.
  Status Line(std::string_view text = {});
  // Writes what is buffered, closes the file and puts it in place.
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
