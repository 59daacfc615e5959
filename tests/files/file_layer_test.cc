// The platform's file layer under the DOS path rules. Windows folds letter
// case itself and its drive letters are real, so the cases that need a
// case-sensitive tree or an unmapped drive run on POSIX only.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>

#include "files/bulletin_writer.h"
#include "files/buffered_reader.h"
#include "files/clock.h"
#include "files/native_file_system.h"
#include "tests/support/memory_file_system.h"
#include "tests/support/platform.h"
#include "tests/support/temp_dir.h"

namespace quorix {
namespace {

using testing::kOnWindows;
using testing::ScopedCurrentDir;
using testing::TempDir;

// Skip message shared by the tests whose last part needs the bbs/twin files, which SetUp writes
// only off Windows.
constexpr const char* kCaseFoldedBySystem = "Windows folds letter case itself: a directory cannot hold Name.txt and name.TXT";

// The names stored in a directory, letter case as stored.
std::set<std::string> StoredNames(const std::string& directory) {
  // Set lookups compare names byte for byte, so a test can tell makewild.dat from MAKEWILD.DAT
  // even where the file system would not.
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(directory)) names.insert(entry.path().filename().string());
  return names;
}

// Replaces the whole permission set of a file or directory instead of toggling one bit. A
// directory keeps its execute bits, since without them its entries could not be reached at all and
// a test would fail for the wrong reason. Calling it again with false gives the owner write access
// back.
void MakeReadOnly(const std::string& path, bool read_only) {
  using std::filesystem::perms;
  const perms read = perms::owner_read | perms::group_read | perms::others_read;
  const perms write = perms::owner_write;
  const perms execute = std::filesystem::is_directory(path) ? perms::owner_exec | perms::group_exec | perms::others_exec
                                                            : perms::none;
  std::filesystem::permissions(path, read | execute | (read_only ? perms::none : write));
}

// Fixture with a small mixed-case tree in a temporary directory that stands in for drive C:. The
// resolver gives nullopt for other letters, which makes those drives unmapped on POSIX.
class DosPaths : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_.WriteFile("bbs/makewild.dat", "host");
    dir_.WriteFile("bbs/Files/ALLFILES.DAT", "files");
    // Each pair differs in letter case alone, so on a case-folding system the second write would
    // land in the first file.
    if (!kOnWindows) {
      dir_.WriteFile("bbs/twin/Name.txt", "upper");
      dir_.WriteFile("bbs/twin/name.TXT", "lower");
      dir_.WriteFile("bbs/exact/abc", "exact");
      dir_.WriteFile("bbs/exact/ABC", "EXACT");
    }
    // The comparison is with a capital 'C' only, yet the tests also open "c:/bbs/makewild.dat":
    // the file system has to fold the drive letter before it asks.
    files_ = std::make_unique<NativeFileSystem>([this](char letter) -> std::optional<std::string> {
      if (letter == 'C') return dir_.path();
      return std::nullopt;
    });
  }

  // Folds both outcomes into one string, the contents or "error N", so that one table can list
  // files that open beside paths that fail. A single Read into 64 bytes is enough for the
  // fixture's short files; a failed read after a good open shows as empty text.
  std::string ReadAll(const std::string& dos_path) {
    auto file = files_->Open(dos_path, Access::kRead);
    if (!file.ok()) return "error " + std::to_string(file.error().code);
    std::string text(64, '\0');
    auto got = file.value()->Read(std::as_writable_bytes(std::span(text.data(), text.size())));
    text.resize(got.ok() ? got.value() : 0);
    return text;
  }

  // Declared before files_ and so destroyed after it: the resolver inside files_ reads dir_
  // through the captured this.
  TempDir dir_;
  std::unique_ptr<NativeFileSystem> files_;
};

TEST_F(DosPaths, ResolvesCaseBothSeparatorsAndDrives) {
  // Maps a DOS path to what ReadAll should give for it. Error 2 means the directory was found but
  // not the name, error 3 that the way to it already failed.
  std::map<std::string, std::string> cases = {
      {"C:\\BBS\\MAKEWILD.DAT", "host"},
      {"c:/bbs/makewild.dat", "host"},
      {"C:\\bbs/FILES\\allfiles.dat", "files"},
      {"C:\\BBS\\NOFILE.DAT", "error 2"},                    // the directory exists
      {"C:\\NODIR\\MAKEWILD.DAT", "error 3"},                // a directory on the way is missing
      {"C:\\BBS\\MAKEWILD.DAT\\X", "error 3"},               // a file used as a directory
      {"C:\\BBS", "error 5"},                                // a directory opened as a file
      {"C:\\BBS\\", "error 2"},                              // a path ending in a separator names no file
  };
  // A Windows path has a drive letter, and its letter case is the system's to fold.
  if (!kOnWindows) {
    // NAME.TXT equals neither stored twin exactly, so byte order decides: Name.txt and name.TXT
    // both match when case is ignored, and 'N' (0x4E) sorts before 'n' (0x6E), which gives
    // "upper".
    cases.insert({{dir_.path() + "/BBS\\MakeWild.Dat", "host"},  // no drive: an absolute host path
                  {"C:\\BBS\\TWIN\\NAME.TXT", "upper"},  // first case-insensitive match in byte order
                  {"C:\\BBS\\EXACT\\ABC", "EXACT"},      // an exact match wins
                  {"C:\\BBS\\EXACT\\abc", "exact"},
                  {"D:\\BBS\\MAKEWILD.DAT", "error 3"}});  // unmapped drive
  }
  for (const auto& [path, expected] : cases) EXPECT_EQ(ReadAll(path), expected) << path;
}

TEST_F(DosPaths, UnmappedDriveNamesTheVariableToSet) {
  if (kOnWindows) GTEST_SKIP() << "on Windows a drive letter without a QUORIX_DRIVE_x is the real drive";
  auto file = files_->Open("E:\\X.DAT", Access::kRead);
  ASSERT_FALSE(file.ok());
  EXPECT_EQ(file.error().code, kPathNotFound);
  // The code alone is the same as for a missing directory; the description has to carry the drive
  // letter asked for, here E, so that the user learns which mapping is absent.
  EXPECT_NE(file.error().Describe().find("QUORIX_DRIVE_E"), std::string::npos);
}

TEST_F(DosPaths, CreateReplacesAnExistingEntryIgnoringCase) {
  {
    // The block destroys the file object before the contents are read back. The new text is one
    // byte shorter than "host", so an exact match also proves that the old contents were cut off.
    auto file = files_->Create("C:\\BBS\\MAKEWILD.DAT");
    ASSERT_TRUE(file.ok());
    ASSERT_TRUE(WriteText(*file.value(), "new").ok());
    ASSERT_TRUE(file.value()->Close().ok());
  }
  EXPECT_EQ(dir_.ReadFile("bbs/makewild.dat"), "new");
  auto fresh = files_->Create("C:\\BBS\\New.Txt");
  ASSERT_TRUE(fresh.ok());
  ASSERT_TRUE(fresh.value()->Close().ok());
  const std::set<std::string> names = StoredNames(dir_.Host("bbs"));
  EXPECT_TRUE(names.count("makewild.dat") && !names.count("MAKEWILD.DAT")) << "the old name is kept";
  EXPECT_TRUE(names.count("New.Txt")) << "a new file has the name as written";
  // Create makes no directories on the way; a missing one is error 3, as it is for Open.
  auto missing = files_->Create("C:\\NODIR\\X.TXT");
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().code, kPathNotFound);
}

// Search has two layers of result: an error in the outer Result, and an empty optional for
// "nothing there". A path that Open would refuse with error 2 or 3 is a successful search without
// a name.
TEST_F(DosPaths, SearchGivesTheStoredNameAndNothingForMissingPaths) {
  auto found = files_->Search("C:\\BBS\\MAKEWILD.DAT");
  ASSERT_TRUE(found.ok());
  EXPECT_EQ(found.value(), std::optional<std::string>("makewild.dat"));
  auto directory = files_->Search("C:\\BBS\\FILES");  // directories match too
  ASSERT_TRUE(directory.ok());
  EXPECT_EQ(directory.value(), std::optional<std::string>("Files"));
  // Four ways to find nothing: a missing name, a missing directory, an unmapped drive, and a path
  // that ends in a separator and so has no name to look for.
  for (const char* path : {"C:\\BBS\\NONE.DAT", "C:\\NODIR\\NONE.DAT", "Q:\\X", "C:\\BBS\\FILES\\"}) {
    auto none = files_->Search(path);
    ASSERT_TRUE(none.ok()) << path;
    EXPECT_FALSE(none.value().has_value()) << path;
  }
}

TEST_F(DosPaths, SearchMatchesWildcardsButOpenTakesThemLiterally) {
  // The star takes WILD and the question mark takes A, so the pattern fits makewild.dat once case
  // is ignored.
  auto found = files_->Search("C:\\BBS\\MAKE*.D?T");
  ASSERT_TRUE(found.ok());
  EXPECT_EQ(found.value(), std::optional<std::string>("makewild.dat"));
  // Taken literally, no entry has this name in an existing directory, hence error 2 and not the
  // contents of makewild.dat.
  EXPECT_EQ(ReadAll("C:\\BBS\\MAKE*.D?T"), "error 2");
  if (kOnWindows) GTEST_SKIP() << kCaseFoldedBySystem;
  auto twin = files_->Search("C:\\BBS\\TWIN\\*.*");
  ASSERT_TRUE(twin.ok());
  EXPECT_EQ(twin.value(), std::optional<std::string>("Name.txt"));  // the first in byte order
}

TEST_F(DosPaths, RelativePathsUseTheCurrentDirectory) {
  // Holds for the rest of the test, so the paths below, which have neither drive nor leading
  // separator, start in bbs.
  ScopedCurrentDir here(dir_.Host("bbs"));
  EXPECT_EQ(ReadAll("MAKEWILD.DAT"), "host");
  EXPECT_EQ(ReadAll("files\\AllFiles.Dat"), "files");
  if (kOnWindows) GTEST_SKIP() << kCaseFoldedBySystem;
  // Delete picks its target by the same rule as Open: without an exact match the first twin in
  // byte order goes, and the other must survive.
  ASSERT_TRUE(files_->Delete("TWIN\\NAME.TXT").ok());
  EXPECT_FALSE(dir_.Exists("bbs/twin/Name.txt"));
  EXPECT_TRUE(dir_.Exists("bbs/twin/name.TXT"));
}

TEST_F(DosPaths, ShortReadIsErrorHundred) {
  auto file = files_->Open("C:\\BBS\\MAKEWILD.DAT", Access::kRead);
  ASSERT_TRUE(file.ok());
  // Far more than the 4 bytes in the file. A plain Read would report the short count as success;
  // ReadExact turns anything less than a full buffer into an error.
  std::vector<std::byte> record(807);
  const Status status = ReadExact(*file.value(), record);
  ASSERT_FALSE(status.ok());
  EXPECT_EQ(status.error().code, kReadBeyondEnd);
}

TEST_F(DosPaths, OpenModeAccessBitsAreHonoured) {
  // Only the low bits choose the access: 0x40 has them at zero and means read, while 0x02 and 0x42
  // both have bit 1 set and mean read and write, whatever the higher bits say.
  EXPECT_EQ(AccessOfOpenMode(0x40), Access::kRead);
  EXPECT_EQ(AccessOfOpenMode(0x02), Access::kReadWrite);
  EXPECT_EQ(AccessOfOpenMode(0x42), Access::kReadWrite);
  {
    // Changes the mode record files are opened with until the block ends, then puts the previous
    // one back, which the check after the block relies on. The file is declared later and is
    // therefore gone before the mode is restored.
    ScopedOpenMode mode(*files_, open_mode::kReadWriteCompatibility);
    auto file = files_->OpenRecordFile("C:\\BBS\\MAKEWILD.DAT");
    ASSERT_TRUE(file.ok());
    EXPECT_TRUE(WriteText(*file.value(), "HOST").ok());
  }
  EXPECT_EQ(files_->record_open_mode(), open_mode::kReadOnlyDenyNone);
  // Under the restored read-only mode the open itself succeeds; the refusal comes at the write.
  auto read_only = files_->OpenRecordFile("C:\\BBS\\MAKEWILD.DAT");
  ASSERT_TRUE(read_only.ok());
  EXPECT_FALSE(WriteText(*read_only.value(), "x").ok());
  // Host files open read-only even under 42h, so a read-only BBS directory works.
  files_->set_record_open_mode(open_mode::kReadWriteDenyNone);
  // Without the owner's write bit an ordinary user cannot open the file for writing, so a host
  // file opened with the record mode would fail here.
  MakeReadOnly(dir_.Host("bbs/makewild.dat"), true);
  EXPECT_TRUE(files_->OpenHostFile("C:\\BBS\\MAKEWILD.DAT").ok());
  MakeReadOnly(dir_.Host("bbs/makewild.dat"), false);
}

TEST(BulletinWriter, WritesCrLfLinesAndRawBytes) {
  TempDir dir;
  NativeFileSystem files;
  // Longer than the 14 bytes written below, so leftovers of the old file would show in the final
  // comparison. The writer is given out.bbs and has to find this entry despite its case.
  dir.WriteFile("OUT.BBS", "old contents that are longer than the new ones");
  auto writer = BulletinWriter::Create(files, dir.path() + "/out.bbs");
  ASSERT_TRUE(writer.ok());
  ASSERT_TRUE(writer.value().Line("@CLS@").ok());
  // Bytes above 0x7F must reach the file unconverted, and Write adds no line end; the Line()
  // without text after it supplies the CR LF.
  ASSERT_TRUE(writer.value().Write("\xC9\xCD").ok());
  ASSERT_TRUE(writer.value().Line().ok());
  ASSERT_TRUE(writer.value().Close().ok());
  EXPECT_EQ(dir.ReadFile("OUT.BBS"), "@CLS@\r\n\xC9\xCD\r\n");
}

// The two paths in the message are decoded differently. The DOS path is single-byte text, so 0x82
// becomes é and the control bytes 0x1B and 0x07 become visible glyphs. The host path is UTF-8: its
// é passes unchanged, but a stray 0x82, the two-byte form of control character U+009B, and 0x7F
// are shown byte by byte as glyphs. A terminal that received the raw controls would act on them.
TEST(DosError, ShowsDataBytesAsGlyphsAndTheHostPathSafely) {
  DosError error = MakeDosError(kFileNotFound, "opening", "BBS\\\x1B]0;x\x07\x82.DAT");
  error.host_path = "/srv/\xC3\xA9t\xC3\xA9/\x1B[2J\x82\xC2\x9B\x7F";
  EXPECT_EQ(error.Describe(),
            "run-time error 2 (file not found) opening BBS\\\u2190]0;x\u2022\u00e9.DAT "
            "(/srv/\u00e9t\u00e9/\u2190[2J\u00e9\u252c\u00a2\u2302)");
}

TEST(BufferedReader, ReadsAcrossBlocksAndSkips) {
  TempDir dir;
  std::string content;
  for (int i = 0; i < 1000; ++i) content.push_back(static_cast<char>(i & 0xFF));
  dir.WriteFile("data", content);
  NativeFileSystem files;
  auto file = files.Open(dir.path() + "/data", Access::kRead);
  ASSERT_TRUE(file.ok());
  // Traced by position: Read takes bytes 0 to 9 from two blocks, Skip moves from 10 to 995, Get
  // returns byte 995 (227 after the mask), and the next Read of 10 finds only 996 to 999 and
  // returns 4. At the end Peek gives -1 and Skip 0, neither as an error.
  BufferedReader reader(*file.value(), 7);  // a tiny block crosses many boundaries
  std::vector<std::byte> chunk(10);
  ASSERT_EQ(reader.Read(chunk).value(), 10u);
  EXPECT_EQ(static_cast<int>(chunk[9]), 9);
  EXPECT_EQ(reader.Skip(985).value(), 985u);
  EXPECT_EQ(reader.Get().value(), 995 & 0xFF);
  EXPECT_EQ(reader.Read(chunk).value(), 4u);
  EXPECT_EQ(reader.Peek().value(), -1);
  EXPECT_EQ(reader.Skip(5).value(), 0u);
}

TEST(BufferedReader, AheadGivesWholePiecesAcrossBlocksAndLongerThanOne) {
  TempDir dir;
  std::string content;
  for (int i = 0; i < 1000; ++i) content.push_back(static_cast<char>((i * 7) & 0xFF));
  dir.WriteFile("data", content);
  NativeFileSystem files;
  auto file = files.Open(dir.path() + "/data", Access::kRead);
  ASSERT_TRUE(file.ok());
  BufferedReader reader(*file.value(), 7);
  std::size_t position = 0;
  // Sizes below, equal to and above the block of 7; 10 and 30 cannot come from one block, yet
  // Ahead has to present them as one contiguous piece.
  const std::size_t counts[] = {3, 10, 7, 1, 30, 6};
  for (std::size_t turn = 0; position < content.size(); ++turn) {
    const std::size_t count = counts[turn % std::size(counts)];
    auto piece = reader.Ahead(count);
    ASSERT_TRUE(piece.ok());
    // Close to the end Ahead gives what is left instead of failing, so the last piece may be
    // shorter than asked.
    const std::size_t expected = std::min(count, content.size() - position);
    ASSERT_EQ(piece.value().size(), expected) << position;
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(piece.value().data()), expected),
              content.substr(position, expected)) << position;
    // Ahead only shows the bytes; the position moves here, after they have been compared.
    reader.Consume(expected);
    position += expected;
    // After the first four turns 3 + 10 + 7 + 1 = 21 bytes are consumed, so Get must return
    // content[21] and leave the reader at 22.
    if (turn % 4 == 3 && position < content.size()) {  // the other ways of taking bytes still line up
      EXPECT_EQ(reader.Get().value(), static_cast<unsigned char>(content[position]));
      ++position;
    }
  }
  EXPECT_TRUE(reader.Ahead(5).value().empty());
  EXPECT_EQ(reader.Get().value(), -1);
}

TEST(FileStampClock, TakesTheTimeFromAScratchFileAndDeletesIt) {
  TempDir dir;
  // The clock creates its scratch file by a relative name, so the current directory must be one
  // the test owns.
  ScopedCurrentDir here(dir.path());
  NativeFileSystem files;
  FileStampClock clock(files);
  auto now = clock.CurrentDateTime();
  ASSERT_TRUE(now.ok());
  EXPECT_FALSE(dir.Exists("Quorix.Tmp"));
  const DateTimeParts parts = UnpackDateTime(now.value());
  const CalendarDate today = clock.SystemDate();
  EXPECT_GE(parts.year, 2020);
  // Comparing years alone keeps the test steady when midnight falls between the two readings; only
  // a change of year could upset it.
  EXPECT_EQ(parts.year, today.year);
}

// Another run in the same directory deleting the scratch file first is no error.
TEST(FileStampClock, AScratchFileAlreadyGoneIsNoError) {
  // The first delete plays the other run, so the clock receives the result of a second delete on a
  // file that no longer exists.
  class DeletedElsewhere : public testing::MemoryFileSystem {
   public:
    Status Delete(std::string_view dos_path) override {
      (void)MemoryFileSystem::Delete(dos_path);
      return MemoryFileSystem::Delete(dos_path);
    }
  } files;
  FileStampClock clock(files);
  EXPECT_TRUE(clock.CurrentDateTime().ok());
  // A read-only file already holding the scratch name makes the creation fail, and that error has
  // to reach the caller, unlike the failed delete above.
  files.AddFile("Quorix.Tmp", "", 0, testing::attribute::kReadOnly);
  auto refused = clock.CurrentDateTime();  // one that cannot be created is still an error
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().code, kAccessDenied);
}

TEST(FileStampClock, ReadOnlyCurrentDirectoryIsAnError) {
  if (kOnWindows) GTEST_SKIP() << "a Windows directory's read-only attribute does not stop new files";
  TempDir dir;
  MakeReadOnly(dir.path(), true);
  // Permission bits do not bind root. If the probe can be created the clock would succeed too, so
  // the test is skipped, after write access has been given back.
  if (std::ofstream(dir.Host("probe"))) {
    MakeReadOnly(dir.path(), false);
    GTEST_SKIP() << "this user may write anywhere (root)";
  }
  ScopedCurrentDir here(dir.path());
  NativeFileSystem files;
  FileStampClock clock(files);
  auto now = clock.CurrentDateTime();
  ASSERT_FALSE(now.ok());
  EXPECT_EQ(now.error().code, kAccessDenied);
  // Removing entries from a directory needs write permission on it, so it is restored before the
  // temporary directory is cleaned up.
  MakeReadOnly(dir.path(), false);
}

}  // namespace
}  // namespace quorix
