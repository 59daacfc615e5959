// The Windows file layer: DOS paths are the system's own; QUORIX_DRIVE_x
// still maps a drive when it is set.
#include <gtest/gtest.h>
#include <windows.h>

#include <map>

#include "files/clock.h"
#include "files/win32_file_system.h"
#include "tests/support/temp_dir.h"

namespace quorix {
namespace {

using testing::ScopedCurrentDir;
using testing::TempDir;

// Several system codes share one DOS number: denied access, sharing, lock and write-protect
// failures all give 5, and both disk-full codes give 101, so the number alone can't tell them
// apart.
TEST(DosErrorOfWin32Error, KeepsDosNumbersAndFoldsTheRest) {
  const std::map<DWORD, int> cases = {
      {ERROR_FILE_NOT_FOUND, 2}, {ERROR_PATH_NOT_FOUND, 3}, {ERROR_INVALID_NAME, 3},
      {ERROR_INVALID_DRIVE, 3},  {ERROR_BAD_NETPATH, 3},    {ERROR_TOO_MANY_OPEN_FILES, 4},
      {ERROR_ACCESS_DENIED, 5},  {ERROR_SHARING_VIOLATION, 5}, {ERROR_LOCK_VIOLATION, 5},
      {ERROR_WRITE_PROTECT, 5},  {ERROR_DISK_FULL, 101},    {ERROR_HANDLE_DISK_FULL, 101},
      {ERROR_OUTOFMEMORY, 203},
  };
  for (const auto& [win32, dos] : cases) EXPECT_EQ(DosErrorOfWin32Error(win32), dos) << win32;
}

// Both file systems look at the same temporary folder: mapped_ reaches it as drive Q, native_
// through its full Windows path. The stored names mix letter case so that a lookup in another case
// is really tried, and each file's text tells which one was opened.
class Win32Paths : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_.WriteFile("bbs/makewild.dat", "host");
    dir_.WriteFile("bbs/Files/AllFiles.Dat", "files");
    dir_.MakeDir("bbs/empty");
    // The mapping reads dir_ through this when it is asked. dir_ is declared before mapped_, so it
    // is destroyed after it; keep that order.
    mapped_ = std::make_unique<Win32FileSystem>([this](char letter) -> std::optional<std::string> {
      if (letter == 'Q') return dir_.path();
      return std::nullopt;
    });
  }

  // Folds success and failure into one string, so a table can hold "host" and "error 3" side by
  // side. The text is cut to the count read, and a failed read comes out empty.
  std::string ReadAll(FileSystem& files, const std::string& dos_path) {
    auto file = files.Open(dos_path, Access::kRead);
    if (!file.ok()) return "error " + std::to_string(file.error().code);
    std::string text(64, '\0');
    auto got = file.value()->Read(std::as_writable_bytes(std::span(text.data(), text.size())));
    text.resize(got.ok() ? got.value() : 0);
    return text;
  }

  TempDir dir_;
  std::unique_ptr<Win32FileSystem> mapped_;
  Win32FileSystem native_{[](char) { return std::optional<std::string>(); }};
};

TEST_F(Win32Paths, NativePathsAndMappedDrivesIgnoreCase) {
  const std::string native = dir_.path();  // a real Windows path, drive letter and all
  // A missing file is 2 and a missing folder on the way is 3. A path that ends in a separator
  // counts as a missing file, while an existing folder opened as a file is refused with 5.
  const std::map<std::string, std::string> cases = {
      {native + "\\BBS\\MAKEWILD.DAT", "host"},
      {native + "/bbs/files\\allfiles.dat", "files"},
      {native + "\\BBS\\NOPE.DAT", "error 2"},
      {native + "\\NOPE\\MAKEWILD.DAT", "error 3"},
      {native + "\\BBS\\", "error 2"},
      {native + "\\BBS\\EMPTY", "error 5"},
  };
  for (const auto& [path, expected] : cases) EXPECT_EQ(ReadAll(native_, path), expected) << path;
  EXPECT_EQ(ReadAll(*mapped_, "Q:\\BBS\\MAKEWILD.DAT"), "host");
  // The mapping compares with a capital Q only, so the drive letter has to reach it in upper case.
  // The path also has no separator after the colon and still starts at the mapped root.
  EXPECT_EQ(ReadAll(*mapped_, "q:bbs/Files/ALLFILES.DAT"), "files");
  // The root ends in a separator and the rest begins with one; the joined path must hold just one.
  EXPECT_EQ(WindowsPathOf("Q:\\BBS\\X.DAT", [](char) { return std::optional<std::string>("D:\\Root\\"); }),
            L"D:\\Root\\BBS\\X.DAT");
  // Byte 0x84 is U+00E4 in code page 437. The empty mapping leaves drive C as it stands.
  EXPECT_EQ(WindowsPathOf("C:\\BBS\\\x84.DAT", {}), L"C:\\BBS\\\u00e4.DAT") << "code page 437 names";
}

TEST_F(Win32Paths, SearchGivesTheStoredNameByTheDosRules) {
  const std::map<std::string, std::optional<std::string>> cases = {
      {"Q:\\BBS\\FILES\\ALLFILES.DAT", "AllFiles.Dat"},
      {"Q:\\bbs\\files", "Files"},  // directories match too
      {"Q:\\BBS\\*.DAT", "makewild.dat"},
      {"Q:\\BBS\\FILES\\ALL?????.*", "AllFiles.Dat"},
      {"Q:\\BBS\\NOPE.DAT", std::nullopt},
      {"Q:\\NOPE\\MAKEWILD.DAT", std::nullopt},
      {"Q:\\BBS\\", std::nullopt},
      {"Q:\\BBS\\*.TXT", std::nullopt},
  };
  for (const auto& [path, expected] : cases) {
    // No match is a successful result that holds nothing, even when the folder is missing, whereas
    // Open reports 3 for that folder.
    auto found = mapped_->Search(path);
    ASSERT_TRUE(found.ok()) << path;
    EXPECT_EQ(found.value(), expected) << path;
  }
  // A wildcard is a plain character when a file is opened: no such file.
  EXPECT_EQ(ReadAll(*mapped_, "Q:\\BBS\\*.DAT"), "error 2");
}

TEST_F(Win32Paths, CreateReplacesDeleteRemovesAndDirectoriesAreRefused) {
  auto created = mapped_->Create("Q:\\BBS\\MAKEWILD.DAT");
  ASSERT_TRUE(created.ok());
  ASSERT_TRUE(WriteText(*created.value(), "new").ok());
  ASSERT_TRUE(created.value()->Close().ok());
  // The new text is one byte shorter than "host", so a file that was not emptied first would read
  // "newt".
  EXPECT_EQ(dir_.ReadFile("bbs/makewild.dat"), "new");
  EXPECT_EQ(created.value()->Close().error().code, kFileNotOpen);

  EXPECT_EQ(mapped_->Create("Q:\\BBS\\EMPTY").error().code, kAccessDenied);
  // Create answers a trailing separator with path not found, unlike Open, which answers 2.
  EXPECT_EQ(mapped_->Create("Q:\\BBS\\").error().code, kPathNotFound);
  EXPECT_EQ(mapped_->Create("Q:\\NOPE\\X.BBS").error().code, kPathNotFound);
  EXPECT_TRUE(mapped_->Delete("Q:\\bbs\\MakeWild.Dat").ok());
  EXPECT_FALSE(dir_.Exists("bbs/makewild.dat"));
  EXPECT_EQ(mapped_->Delete("Q:\\bbs\\makewild.dat").error().code, kFileNotFound);
}

TEST_F(Win32Paths, AccessModesAndShortReads) {
  auto read_only = mapped_->Open("Q:\\BBS\\MAKEWILD.DAT", Access::kRead);
  ASSERT_TRUE(read_only.ok());
  EXPECT_EQ(WriteText(*read_only.value(), "x").error().code, kAccessDenied);
  auto write_only = mapped_->Open("Q:\\BBS\\MAKEWILD.DAT", Access::kWrite);
  ASSERT_TRUE(write_only.ok());
  std::byte one[1];
  EXPECT_EQ(write_only.value()->Read(one).error().code, kAccessDenied) << "a right, not a read fault";
  std::byte buffer[8];
  EXPECT_EQ(ReadExact(*read_only.value(), buffer).error().code, kReadBeyondEnd);
  auto size = read_only.value()->Size();
  ASSERT_TRUE(size.ok());
  // Still the four bytes of "host": opening for writing does not empty the file.
  EXPECT_EQ(size.value(), 4u);

  // Deny-none sharing: a file that another program holds open for writing still opens.
  const std::wstring held = WindowsPathOf(dir_.Host("bbs/makewild.dat"), {});
  // read_only and write_only are still open here, so this call must share both reading and writing
  // or it would fail with a sharing violation itself.
  const HANDLE node = ::CreateFileW(held.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(node, INVALID_HANDLE_VALUE);
  EXPECT_EQ(ReadAll(*mapped_, "Q:\\BBS\\MAKEWILD.DAT"), "host");
  ::CloseHandle(node);
}

TEST(Win32Clock, TakesTheLocalTimeFromAScratchFileAndDeletesIt) {
  TempDir dir;
  // The clock puts its scratch file in the current directory, so the test moves into the temporary
  // folder first.
  ScopedCurrentDir here(dir.path());
  // A scratch file left by a stopped run, stamped long ago: creating over it stamps it anew.
  dir.WriteFile("Quorix.Tmp", "");
  {
    const std::wstring old = WindowsPathOf(dir.Host("Quorix.Tmp"), {});
    // Share mode 0 shuts out other openers, so the handle must be closed before the clock creates
    // the file again.
    const HANDLE file = ::CreateFileW(old.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    // The third field is the day of the week, which the conversion ignores; the date is 15 March
    // 1996.
    SYSTEMTIME long_ago{1996, 3, 0, 15, 12, 0, 0, 0};
    FILETIME stamp;
    ::SystemTimeToFileTime(&long_ago, &stamp);
    // Only the last-write time is set; the two null pointers leave the creation and access times
    // alone.
    ASSERT_TRUE(::SetFileTime(file, nullptr, nullptr, &stamp));
    ::CloseHandle(file);
  }
  Win32FileSystem files;
  FileStampClock clock(files);
  auto now = clock.CurrentDateTime();
  ASSERT_TRUE(now.ok()) << now.error().Describe();
  EXPECT_FALSE(dir.Exists("Quorix.Tmp"));
  SYSTEMTIME local;
  ::GetLocalTime(&local);
  const CalendarDate today = clock.SystemDate();
  EXPECT_EQ(today.year, local.wYear);
  EXPECT_EQ(today.month, local.wMonth);
  EXPECT_EQ(today.day, local.wDay);
  // The shift drops the low 16 bits, the time of day, so the moments that pass between the two
  // readings don't matter.
  EXPECT_EQ(now.value() >> 16, PackDateTime(local.wYear, local.wMonth, local.wDay, 0, 0, 0) >> 16)
      << "the stamp's date is today's, in local time";
}

}  // namespace
}  // namespace quorix
