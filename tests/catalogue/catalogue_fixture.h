// Builders for the host's file catalogue ("filearea.dat", "allfiles.dat") and
// a catalogue run over them in a temporary directory.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "catalogue/catalogue_list.h"
#include "catalogue/catalogue_records.h"
#include "catalogue/catalogue_run.h"
#include "tests/support/test_workers.h"
#include "records/byte_reader.h"
#include "files/clock.h"
#include "files/native_file_system.h"
#include "screen/console.h"
#include "screen/progress_window.h"
#include "tests/support/temp_dir.h"

namespace quorix::testing {

// One catalogue entry in plain values, which FileRecordBytes turns into a record. Areas count from
// 1, so the default puts a file in the first area.
struct TestFile {
  std::string name;
  std::int32_t size = 0;
  std::uint16_t area = 1;
  std::uint16_t downloads = 0;
  std::string description;
  std::uint32_t leading = 0;
};

inline TestFile Rec(std::string name, std::int32_t size = 0, std::uint16_t area = 1,
                     std::uint16_t downloads = 0, std::string description = {},
                     std::uint32_t leading = 0) {
  return TestFile{std::move(name), size, area, downloads, std::move(description), leading};
}

// The result is always kFileRecordSize bytes long, so records can be joined into a file without
// losing their alignment. It is built with an explicit length because a record may contain NUL
// bytes.
inline std::string FileRecordBytes(const TestFile& file) {
  std::vector<std::byte> bytes(kFileRecordSize, std::byte{0x20});  // junk where nothing is read
  const FileRecord record{.leading_field = file.leading,
                          .size = file.size,
                          .name = file.name,
                          .description = file.description,
                          .downloads = file.downloads,
                          .area = file.area};
  EncodeFields(kFileRecordLayout, record, bytes);
  return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

inline std::string AreaRecordBytes(std::string_view name) {
  // Bytes the encoding leaves alone stay 0x41, the letter A, so reading beyond the stored name
  // would show up as extra letters.
  std::vector<std::byte> bytes(kAreaRecordSize, std::byte{0x41});
  EncodeFields(kAreaRecordLayout, AreaRecord{std::string(name)}, bytes);
  return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

// The items in list order, as the file list orders the items of one reading.
inline std::vector<SortItem> OrderedItems(const std::vector<SortItem>& items, const Workers& workers = {}) {
  // The whole list is handed over as a single piece, copied so that the caller's items keep their
  // order.
  std::vector<std::vector<SortItem>> pieces = {items};
  BucketCounts counts;
  // Counts are started and filled only from kBucketedListLength items on, and before OrderPieces
  // sees them. A shorter list passes them on unstarted.
  if (items.size() >= kBucketedListLength) {
    counts.Start();
    counts.Add(items);
  }
  const ItemList list = OrderPieces(pieces, counts, workers);
  // Copied out because `list` and `pieces` both end with this function.
  return {list.items().begin(), list.items().end()};
}

inline std::string Blanks(std::size_t count) { return std::string(count, ' '); }
// Takes an unsigned char so that codes above 0x7F, such as 0xCD, can be passed as plain numbers.
inline std::string Repeat(unsigned char c, std::size_t count) {
  return std::string(count, static_cast<char>(c));
}
// A bulletin line with its CR LF.
inline std::string L(std::string_view text = {}) { return std::string(text) + "\r\n"; }

// Records what the run opens, and with which access and record-file open mode.
class RecordingFileSystem : public FileSystem {
 public:
  // Keeps its own copy of the path, since the view given to Open need only last for the call.
  struct Opened {
    std::string path;
    Access access;
    std::uint8_t mode;
  };

  Result<std::unique_ptr<File>> Open(std::string_view dos_path, Access access) override {
    // Noted before the host is asked, so an attempt that fails is listed as well. The mode is the
    // one in force at this moment. The other operations are passed on without being noted.
    opened.push_back({std::string(dos_path), access, record_open_mode()});
    return host_.Open(dos_path, access);
  }
  Result<std::unique_ptr<File>> Create(std::string_view dos_path) override {
    return host_.Create(dos_path);
  }
  Result<std::unique_ptr<File>> CreateWhole(std::string_view dos_path) override {
    return host_.CreateWhole(dos_path);
  }
  Result<std::unique_ptr<FileLock>> LockFile(std::string_view dos_path) override {
    return host_.LockFile(dos_path);
  }
  Result<std::optional<std::string>> Search(std::string_view dos_path) override {
    return host_.Search(dos_path);
  }
  Status Delete(std::string_view dos_path) override { return host_.Delete(dos_path); }

  std::vector<Opened> opened;

 private:
  NativeFileSystem host_;
};

// Notes the cursor switching.
class CursorLog : public ConsoleBackend {
 public:
  // Keeps a reference, so the vector must outlive the console that owns this backend.
  explicit CursorLog(std::vector<bool>& visible) : visible_(visible) {}
  Status CellsChanged(const ScreenCells&, int, int) override { return Status::Ok(); }
  Status LineWritten(std::string_view) override { return Status::Ok(); }
  Status PlainText(std::string_view, bool) override { return Status::Ok(); }
  Status FullScreenStarted() override { return Status::Ok(); }
  Status Event(std::string_view) override { return Status::Ok(); }
  Status CursorVisible(bool visible) override {
    // Each call adds an entry even if the state stays the same, so tests can check the number of
    // switches as well as their order.
    visible_.push_back(visible);
    return Status::Ok();
  }
  Status Finish(const ScreenCells&, int, int) override { return Status::Ok(); }
  Status LeaveScreen() override { return Status::Ok(); }

 private:
  std::vector<bool>& visible_;
};

// Holds the inputs of a catalogue run as public members that a test changes before calling Run.
// Run writes the input files and starts the run; List and Top then read the results.
class CatalogueFixture {
 public:
  CatalogueFixture()
      : console(std::make_unique<CursorLog>(cursor_visible)), clock(0, CalendarDate{1993, 7, 4}) {
    // With 999 downloads this record would stand out in a ranking if a run took it for a file.
    record0 = Rec("RECORD0.ZIP", 4096, 1, 999, "never a file");
  }

  std::string Dir() const { return dir.path() + "/"; }
  std::string ListPath() const { return Dir() + "FILES.LST"; }
  std::string TopPath() const { return Dir() + "TOPFILES.BBS"; }

  // Area n uses switch n - 1, so Select(3) sets switches[2]. Area 0 has no switch and must not be
  // passed.
  void Select(unsigned area, std::uint8_t value = 1) { switches[area - 1] = value; }

  void WriteCatalogue() const {
    std::string areas;
    for (const std::string& name : area_names) areas += AreaRecordBytes(name);
    dir.WriteFile("filearea.dat", areas);
    // record0 always takes the first place, so files[i] becomes record i + 1. The tail follows the
    // last whole record and may be of any length, for example part of a record.
    std::string records = FileRecordBytes(record0);
    for (const TestFile& file : files) records += FileRecordBytes(file);
    dir.WriteFile("allfiles.dat", records + allfiles_tail);
  }

  Status Run(bool top_files, bool write = true) {
    // Passing false leaves the directory as it is, for a test that has put its own input there or
    // wants none.
    if (write) WriteCatalogue();
    if (Status opened = OpenScanWindow(console); !opened.ok()) return opened;
    // A new pool for each run, so a changed `tuning` counts from the next Run on. As a local it
    // lives until RunFileCatalogue has returned.
    TestWorkers workers(tuning);
    return RunFileCatalogue(ReportServices{file_system, console, clock, SilentRunReport(), workers.get()},
                            {
                                .home_dir = home_dir.empty() ? Dir() : home_dir,
                                .files_path = files_path.empty() ? Dir() + "allfiles.dat" : files_path,
                                .list_path = ListPath(),
                                .top_path = top_path.empty() ? TopPath() : top_path,
                                .top_files = top_files,
                                .area_switches = switches,
                                .system_name = system_name,
                                .sysop_name = sysop_name,
                            });
  }

  std::string List() const { return dir.ReadFile("FILES.LST"); }
  // Reads the fixture's own directory even if `top_path` sends the output elsewhere; such a test
  // must read that file itself.
  std::string Top() const { return dir.ReadFile("TOPFILES.BBS"); }

  TempDir dir;
  RecordingFileSystem file_system;
  // Must be declared before `console`, whose backend refers to it: members are built in this order
  // and destroyed in reverse.
  std::vector<bool> cursor_visible;
  Console console;
  FixedClock clock;
  std::vector<std::string> area_names;
  TestFile record0;
  std::vector<TestFile> files;
  std::string allfiles_tail;  // bytes after the whole records
  // Starts as zeros, so no area's switch is set until a test calls Select.
  AreaSwitchBlock switches{};
  std::string system_name = "Quorix Test BBS";
  std::string sysop_name = "Jane Doe";
  std::string home_dir;    // the fixture's directory when empty
  std::string files_path;  // its "allfiles.dat" when empty
  std::string top_path;    // its "TOPFILES.BBS" when empty
  WorkTuning tuning = DefaultWorkTuning();
};

}  // namespace quorix::testing
