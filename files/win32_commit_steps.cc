/*
 * Carries out the commit's steps with the wide-character Windows calls, taking and giving paths as
 * UTF-8. The journal is read whole and replaced whole through a file written aside; records are
 * written into the existing file and flushed. Failures come back as DOS errors, and the commit
 * logic relies on two cases: a missing source in Rename is told apart from other errors, and a
 * missing file in Remove is a success.
 */
#include "files/win32_commit_steps.h"

#include <windows.h>

#include "files/win32_file_system.h"

namespace quorix {

namespace {

// A journal is small: the paths and the node records.
constexpr LONGLONG kLargestJournal = LONGLONG{64} << 20;

DosError StepError(DWORD error, const char* doing, const std::string& path) {
  return MakeDosError(DosErrorOfWin32Error(error), doing, path);
}

// Windows counts a write in 32 bits, so large data goes in pieces of at most 1 GiB: 3 GiB take
// three full writes. A write that puts nothing counts as a failure, or the loop would not end.
bool WriteAllTo(HANDLE handle, const char* data, std::size_t size) {
  std::size_t done = 0;
  while (done < size) {
    const DWORD wanted = static_cast<DWORD>(std::min<std::size_t>(size - done, 1u << 30));
    DWORD put = 0;
    if (!::WriteFile(handle, data + done, wanted, &put, nullptr) || put == 0) return false;
    done += put;
  }
  return true;
}

// Keeps the separator, so a file name can be added directly; a bare name gives an empty folder,
// which means the current one.
std::wstring FolderOfWide(const std::wstring& path) {
  const std::size_t cut = path.find_last_of(L"\\/");
  return cut == std::wstring::npos ? std::wstring() : path.substr(0, cut + 1);
}

}  // namespace

// The first call only measures, the second fills. The size is passed explicitly, so no terminator
// is counted, and empty text is answered first because the call fails on a length of zero.
std::string Utf8OfWide(const std::wstring& wide) {
  if (wide.empty()) return {};
  const int length =
      ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr);
  std::string text(static_cast<std::size_t>(length), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), text.data(), length, nullptr,
                        nullptr);
  return text;
}

std::wstring WideOfUtf8(const std::string& text) {
  if (text.empty()) return {};
  const int length = ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), length);
  return wide;
}

Result<std::optional<std::string>> Win32CommitSteps::ReadWhole(const std::string& path) {
  const HANDLE handle = ::CreateFileW(WideOfUtf8(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    const DWORD error = ::GetLastError();
    // Only a missing file means no journal; a missing folder or a refusal is an error, so a
    // journal that cannot be read is not taken for none.
    if (error == ERROR_FILE_NOT_FOUND) return std::optional<std::string>();
    return StepError(error, "opening the journal", path);
  }
  LARGE_INTEGER size;
  // The type is tested first, so a device or pipe is turned away before its size is asked. The
  // size limit, 67108864 bytes, is tested before memory is set aside.
  if (::GetFileType(handle) != FILE_TYPE_DISK || !::GetFileSizeEx(handle, &size) || size.QuadPart > kLargestJournal) {
    ::CloseHandle(handle);
    return MakeDosError(kAccessDenied, "opening the journal", path, "it is not a journal of this program");
  }
  std::string bytes(static_cast<std::size_t>(size.QuadPart), '\0');
  std::size_t done = 0;
  while (done < bytes.size()) {
    DWORD got = 0;
    if (!::ReadFile(handle, bytes.data() + done, static_cast<DWORD>(bytes.size() - done), &got, nullptr)) {
      // Saved before CloseHandle, which may change the last error.
      const DWORD error = ::GetLastError();
      ::CloseHandle(handle);
      return StepError(error, "reading the journal", path);
    }
    if (got == 0) break;
    done += got;
  }
  ::CloseHandle(handle);
  // Cuts off the zeros left when the file ended before its stated size.
  bytes.resize(done);
  return std::optional<std::string>(std::move(bytes));
}

Status Win32CommitSteps::WriteDurably(const std::string& path, std::string_view bytes) {
  const std::wstring target = WideOfUtf8(path);
  // In the target's own folder, so the rename stays on one volume. The .quorix- start lets
  // TemporaryFilesBeside find the file if the run is cut off here.
  const std::wstring aside = FolderOfWide(target) + L".quorix-" + std::to_wstring(::GetCurrentProcessId()) + L"-journal.tmp";
  const HANDLE handle = ::CreateFileW(aside.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                                      nullptr);
  if (handle == INVALID_HANDLE_VALUE) return StepError(::GetLastError(), "writing the journal", path);
  // Flushed before the rename, so the journal's name does not come to stand for bytes that are not
  // on the disk yet.
  bool written = WriteAllTo(handle, bytes.data(), bytes.size()) && ::FlushFileBuffers(handle);
  DWORD error = written ? 0 : ::GetLastError();
  // The handle shares nothing, so it must be closed before the file can be renamed. An earlier
  // error is kept over one from closing.
  if (!::CloseHandle(handle) && written) {
    written = false;
    error = ::GetLastError();
  }
  if (written && !::MoveFileExW(aside.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    written = false;
    error = ::GetLastError();
  }
  if (!written) {
    ::DeleteFileW(aside.c_str());
    // A write that put nothing may leave no error code, and a failure must not be reported as 0.
    return StepError(error == 0 ? ERROR_WRITE_FAULT : error, "writing the journal", path);
  }
  return Status::Ok();
}

Status Win32CommitSteps::WriteRecords(const std::string& path, std::span<const RecordBytes> records) {
  // Shares everything, so the file can be opened beside handles that themselves share writing. A
  // missing file is an error and is not created.
  const HANDLE handle = ::CreateFileW(WideOfUtf8(path).c_str(), GENERIC_WRITE,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return StepError(::GetLastError(), "opening", path);
  for (const RecordBytes& record : records) {
    LARGE_INTEGER position;
    position.QuadPart = static_cast<LONGLONG>(record.offset);
    // The position may lie beyond the end; the write then makes the file longer.
    if (!::SetFilePointerEx(handle, position, nullptr, FILE_BEGIN) ||
        !WriteAllTo(handle, record.bytes.data(), record.bytes.size())) {
      const DWORD error = ::GetLastError();
      ::CloseHandle(handle);
      return MakeDosError(error == ERROR_ACCESS_DENIED ? kAccessDenied : kDiskWriteError, "writing", path);
    }
  }
  const bool flushed = ::FlushFileBuffers(handle);
  // CloseHandle stands first so that it runs even when the flush failed.
  if (!::CloseHandle(handle) || !flushed) return MakeDosError(kDiskWriteError, "writing", path);
  return Status::Ok();
}

Status Win32CommitSteps::Rename(const std::string& from, const std::string& to) {
  if (!::MoveFileExW(WideOfUtf8(from).c_str(), WideOfUtf8(to).c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    const DWORD error = ::GetLastError();
    // ApplyJournal looks for this code when rolling forward; it names the source, while other
    // failures name the target.
    if (error == ERROR_FILE_NOT_FOUND) return MakeDosError(kFileNotFound, "renaming", from);
    return StepError(error, "replacing", to);
  }
  return Status::Ok();
}

Status Win32CommitSteps::Remove(const std::string& path) {
  if (!::DeleteFileW(WideOfUtf8(path).c_str())) {
    const DWORD error = ::GetLastError();
    // Counting a missing file as removed lets a cut-off removal be done again.
    if (error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND) return StepError(error, "removing", path);
  }
  return Status::Ok();
}

Result<std::vector<std::string>> Win32CommitSteps::TemporaryFilesBeside(const std::string& path) {
  const std::wstring folder = FolderOfWide(WideOfUtf8(path));
  std::vector<std::string> found;
  WIN32_FIND_DATAW entry;
  const HANDLE search = ::FindFirstFileW((folder + L".quorix-*").c_str(), &entry);
  if (search == INVALID_HANDLE_VALUE) return found;
  do {
    // Folders and links are left out, so the caller is not given them to remove.
    if ((entry.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == 0) {
      // The search gives bare names, so the folder is put back in front.
      found.push_back(Utf8OfWide(folder + entry.cFileName));
    }
  } while (::FindNextFileW(search, &entry));
  ::FindClose(search);
  return found;
}

}  // namespace quorix
