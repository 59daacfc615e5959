#include "files/bulletin_writer.h"

namespace quorix {

namespace {
constexpr std::size_t kFlushSize = std::size_t{64} * 1024;
constexpr std::size_t kFirstRoom = std::size_t{16} * 1024;
}

Result<BulletinWriter> BulletinWriter::Create(FileSystem& files, std::string_view dos_path) {
  QX_ASSIGN_OR_RETURN(std::unique_ptr<File> file, files.CreateWhole(dos_path));
  BulletinWriter writer(std::move(file));
  // A small bulletin's room is taken at once, not grown line by line; a
  // large one's grows toward the flush size.
  writer.buffer_.reserve(kFirstRoom);
  return writer;
}

Status BulletinWriter::Flush() {
  if (buffer_.empty()) return Status::Ok();
  Status status = WriteText(*file_, buffer_);
  buffer_.clear();
  return status;
}

Status BulletinWriter::Write(std::string_view text) {
  if (text.size() >= kFlushSize) {
    // A large text goes straight to the file, after what is buffered.
    QX_TRY(Flush());
    size_ += text.size();
    return WriteText(*file_, text);
  }
  buffer_.append(text);
  size_ += text.size();
  if (buffer_.size() >= kFlushSize) return Flush();
  return Status::Ok();
}

Status BulletinWriter::Line(std::string_view text) {
  buffer_.append(text);
  buffer_.append("\r\n");
  size_ += text.size() + 2;
  if (buffer_.size() >= kFlushSize) return Flush();
  return Status::Ok();
}

Status BulletinWriter::Close() {
  QX_TRY(Flush());
  return file_->Close();
}

}  // namespace quorix
