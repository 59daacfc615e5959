/*
 * Builds a whole sample BBS under one directory from a seed and a size: the host's configuration,
 * users, file areas, file records and node logs, and last the settings file. ShapeOf turns the
 * size into counts, and SampleWriter writes the parts in a fixed order and collects names and
 * totals in `summary_`. The parts that need random figures each draw from a stream of their own.
 * The logs must be written before the settings, because node 2's stored history ends at the last
 * call its log has on the first day. An error stops the run and leaves the files finished so far.
 */
#include "tools/sample_bbs.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>

#include "activity/node_stats.h"
#include "catalogue/catalogue_records.h"
#include "records/record_layout.h"
#include "records/byte_reader.h"
#include "text/cp437.h"
#include "text/fixed_string.h"
#include "records/host_files.h"
#include "records/packed_datetime.h"
#include "text/text.h"
#include "host/host_config.h"
#include "settings/settings_record.h"
#include "tools/atomic_file.h"
#include "tools/settings_fields.h"
#include "tools/settings_text.h"
#include "users/ranking.h"
#include "users/user_record.h"

namespace quorix::tools {

namespace {

// splitmix64: small, fast and the same on every platform and library.
class Random {
 public:
  explicit Random(std::uint64_t seed) : state_(seed) {}
  // Advances the state by an odd constant and scrambles a copy of it, so the state steps through
  // all 2^64 values before it repeats, and 0 is a seed like any other. The arithmetic relies on
  // unsigned wrap-around.
  std::uint64_t Next() {
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
  }
  // 0 to n - 1.
  int Below(int n) { return n <= 1 ? 0 : static_cast<int>(Next() % static_cast<std::uint64_t>(n)); }
  // Both ends are included: Between(20, 900) is 20 + Below(881). If high is not above low, the
  // result is low and no number is drawn.
  int Between(int low, int high) { return low + Below(high - low + 1); }
  // Below(1000) gives 0 to 999, so a chance of 30 is met by 30 of the 1000 values, 0 never holds
  // and 1000 always does.
  bool PerMille(int chance) { return Below(1000) < chance; }
  template <typename T, std::size_t N>
  const T& Pick(const std::array<T, N>& items) {
    return items[static_cast<std::size_t>(Below(static_cast<int>(N)))];
  }

 private:
  // The whole state of the stream. How many numbers have been drawn decides what comes next, so an
  // added or removed draw changes everything the same stream gives after it.
  std::uint64_t state_;
};

// Separate streams per part, so changing one part leaves the others alike.
std::uint64_t Stream(std::uint64_t seed, std::uint64_t part) { return seed * 0x2545F4914F6CDD1DULL + part; }

constexpr std::string_view kSysopFirst = "Carla";
constexpr std::string_view kSysopLast = "Weston";
constexpr std::string_view kSystemName = "The Harbour Light BBS";
constexpr std::string_view kFilesDir = "BBS\\FILES\\";
constexpr std::string_view kUsersDir = "BBS\\USERS\\";
// Used both for the count in the host configuration and for the length of each user record. The
// two have to agree, or the configuration would describe records the user file does not have.
constexpr int kExtensionCount = 3;
// Without a today, the calls keep the calendar older samples had.
constexpr std::chrono::year_month_day kHistoricStart{std::chrono::year{1996}, std::chrono::month{3}, std::chrono::day{11}};

constexpr std::array<std::string_view, 40> kFirstNames = {
    "James",  "Mary",   "Robert", "Linda",  "Michael", "Susan",  "David",   "Karen",  "Richard", "Nancy",
    "Thomas", "Donna",  "Steven", "Carol",  "Kevin",   "Sharon", "Brian",   "Laura",  "Gary",    "Cynthia",
    "Dennis", "Angela", "Walter", "Brenda", "Harold",  "Pamela", "Douglas", "Joyce",  "Roger",   "Diane",
    "Keith",  "Janet",  "Wayne",  "Gloria", "Ralph",   "Teresa", "Eugene",  "Judith", "Howard",  "Cheryl"};
constexpr std::array<std::string_view, 40> kLastNames = {
    "Miller",  "Carter", "Hughes",  "Foster",  "Bennett", "Reed",    "Brooks",  "Sanders", "Price",   "Wood",
    "Barnes",  "Ross",   "Henderson", "Coleman", "Jenkins", "Perry",   "Powell",  "Long",    "Patterson", "Butler",
    "Simmons", "Bryant", "Griffin", "Hayes",   "Myers",   "Ford",    "Hamilton",  "Graham",  "Sullivan", "Wallace",
    "Woods",   "Cole",   "West",    "Jordan",  "Reyes",   "Fisher",  "Harper",  "Mason",   "Holmes",  "Kennedy"};
// Names in code page 437's accented letters (written here as UTF-8).
constexpr std::array<std::string_view, 4> kAccentedNames = {"Étienne Dubois", "Jürgen Müller", "Åsa Ström",
                                                            "Ñico Peña"};
constexpr std::array<std::string_view, 30> kLocations = {
    "Springfield, IL", "Portland, OR", "Austin, TX",  "Denver, CO",    "Tucson, AZ",  "Toledo, OH",
    "Raleigh, NC",     "Boise, ID",    "Omaha, NE",   "Reno, NV",      "Fargo, ND",   "Duluth, MN",
    "Mobile, AL",      "Tacoma, WA",   "Eugene, OR",  "Akron, OH",     "Dayton, OH",  "Salem, MA",
    "Albany, NY",      "Bangor, ME",   "Macon, GA",   "Tulsa, OK",     "Wichita, KS", "Provo, UT",
    "Butte, MT",       "Laramie, WY",  "Erie, PA",    "Flint, MI",     "Peoria, IL",  "Rancho Cucamonga Heights, CA"};
constexpr std::array<std::string_view, 24> kAreaTopics = {
    "General Utilities", "Communications and Terminal Programs", "Games", "Graphics and Pictures",
    "Programming", "Sysop Uploads", "Business Software", "Disk Utilities", "Text Files", "Music and Sound",
    "Windows Programs", "OS/2 Programs", "BBS Doors", "Network Tools", "Education", "Virus Scanners",
    "Archivers", "Fonts", "Amateur Radio", "Desktop Publishing", "Databases", "Spreadsheets",
    "Shareware Games", "New Uploads"};
constexpr std::array<std::string_view, 24> kSyllables = {"QU", "ZIP", "TER", "MO", "DEM", "PAK", "SCAN", "ED",
                                                         "WIN", "DOS", "ART", "FX",  "NET", "BBS", "TOOL", "GIF",
                                                         "KEY", "MAX", "PRO", "LAB", "SYS", "VGA", "CAD", "DB"};
constexpr std::array<std::string_view, 8> kExtensions = {".ZIP", ".ARJ", ".LZH", ".TXT",
                                                         ".EXE", ".GIF", ".ZOO", ".COM"};
constexpr std::array<std::string_view, 16> kDescriptionStarts = {
    "Fast", "Tiny", "Complete", "Shareware", "Freeware", "Updated", "Classic", "Handy",
    "Colourful", "Powerful", "Simple", "Menu-driven", "Registered", "Public domain", "Improved", "Friendly"};
constexpr std::array<std::string_view, 16> kDescriptionThings = {
    "file manager", "terminal program", "text editor", "space game", "font collection", "disk optimizer",
    "virus scanner", "archive utility", "BBS door", "picture viewer", "chess program", "mail reader",
    "screen saver", "calendar", "modem tester", "spell checker"};
constexpr std::array<std::string_view, 8> kDescriptionTails = {
    " for DOS", " with source", " v2.1", ", needs VGA", " - über fast", " (386 or better)", "", " for Windows"};

struct BaudClass {
  std::string_view label;
  int cps;         // a typical transfer speed
  int per_mille;   // share of calls
};
// The shares add up to 970, not 1000: the other 30 of a thousand calls are local ones, which have
// no baud rate. PickBaud draws from 970 and would have to change with them.
constexpr std::array<BaudClass, 5> kBauds = {{
    {"300", 28, 20}, {"1200", 112, 80}, {"2400", 228, 400}, {"9600", 920, 300}, {"14400", 1650, 170}}};
constexpr std::array<std::string_view, 7> kProtocols = {"Zmodem", "Ymodem", "Xmodem", "Kermit",
                                                        "HS/Link", "Bimodem", "ASCII"};
constexpr std::array<int, 7> kProtocolShares = {500, 150, 120, 50, 80, 50, 50};

// The host's files carry their names in capitals, as DOS shows them.
std::string HostName(std::string_view name) { return AsciiUpper(name); }

std::string Cp437(std::string_view utf8) { return Utf8ToCp437(utf8).value_or(std::string(utf8)); }

// Calendar day `offset` days after `start`.
void DayAfter(std::chrono::year_month_day start, int offset, int& year, int& month, int& day) {
  using namespace std::chrono;
  // Goes through a day count, so month ends and leap years come out right and a negative offset
  // goes back: 1 March with offset -1 is the last day of February.
  const year_month_day date{sys_days{start} + days{offset}};
  year = static_cast<int>(date.year());
  month = static_cast<int>(static_cast<unsigned>(date.month()));
  day = static_cast<int>(static_cast<unsigned>(date.day()));
}

// Writes one sample and adds up its summary. File names and counts are only added, so a second
// Write on the same object would list the files twice. With 5 days and a `today` on the 10th, the
// first logged day is the 5th and the last the 9th; today itself has no calls.
class SampleWriter {
 public:
  // The calls fill the `shape.days` days before `today`, so a run on that day
  // finds them new; without a today they start on the historic first day.
  SampleWriter(std::string directory, std::uint64_t seed, const SampleShape& shape,
               std::optional<std::chrono::year_month_day> today)
      : dir_(std::move(directory)),
        seed_(seed),
        shape_(shape),
        start_(today ? std::chrono::year_month_day{std::chrono::sys_days{*today} - std::chrono::days{shape.days}}
                     : kHistoricStart) {}

  Result<SampleSummary> Write() {
    QX_TRY(MakeDirectories(dir_ + "/BBS/FILES"));
    QX_TRY(MakeDirectories(dir_ + "/BBS/USERS"));
    QX_TRY(MakeDirectories(dir_ + "/OUT"));
    // Counts only the nodes that are switched on and have a log; the extra log of a switched-off
    // node is not included.
    summary_.nodes_with_logs = shape_.logged_nodes;
    QX_TRY(WriteHostConfig());
    QX_TRY(WriteUsers());
    QX_TRY(WriteFileAreas());
    QX_TRY(WriteFileRecords());
    for (int node = 1; node <= shape_.logged_nodes; ++node) QX_TRY(WriteLog(node));
    if (ExtraLogNode() != 0) QX_TRY(WriteLog(ExtraLogNode()));
    QX_TRY(WriteSettings());
    summary_.files.push_back("OUT/");
    return summary_;
  }

 private:
  // A node with a log that is switched off, and one switched on without a log.
  int ExtraLogNode() const {
    // With 16 logged nodes, node 17 is switched on without a log and node 18 has a log but stays
    // off. 0 means there is no such node, either because the shape does not ask for one or because
    // its number would pass kNodeCount.
    return shape_.odd_nodes && shape_.logged_nodes + 2 <= kNodeCount ? shape_.logged_nodes + 2 : 0;
  }
  int NodeWithoutLog() const {
    return shape_.odd_nodes && shape_.logged_nodes + 1 <= kNodeCount ? shape_.logged_nodes + 1 : 0;
  }

  Status Save(const std::string& relative, std::span<const std::byte> bytes) {
    QX_TRY(WriteFileAtomically(dir_ + "/" + relative, bytes, Replace::kAllow));
    summary_.files.push_back(relative);
    return Status::Ok();
  }

  Status WriteHostConfig() {
    HostConfig config;
    config.sysop_first_name = kSysopFirst;
    config.sysop_last_name = kSysopLast;
    config.system_name = kSystemName;
    config.files_dir = kFilesDir;
    config.users_dir = kUsersDir;
    config.extension_count = kExtensionCount;
    std::vector<std::byte> record = EncodeHostConfig(config);
    // The host keeps more behind the record; the program never reads it.
    record.resize(1024);
    Random random(Stream(seed_, 1));
    for (std::size_t i = kHostConfigRecordSize; i < record.size(); ++i) {
      record[i] = static_cast<std::byte>(random.Below(256));
    }
    PutU16(record, 0, 0x0400);  // the host's own version word
    return Save("BBS/" + HostName(kHostConfigFileName), record);
  }

  std::string PersonName(Random& random) {
    return std::string(random.Pick(kFirstNames)) + " " + std::string(random.Pick(kLastNames));
  }

  Status WriteUsers() {
    Random random(Stream(seed_, 2));
    // One user record followed by its extension items. Every user takes exactly this many bytes,
    // so user u starts at u * block in the file.
    const std::size_t block = kUserRecordSize + kUserExtensionItemSize * kExtensionCount;
    AtomicFileWriter out;
    const std::string relative = "BBS/USERS/" + HostName(kUserFileName);
    QX_TRY(out.Open(dir_ + "/" + relative, Replace::kAllow));
    std::vector<std::byte> buffer;
    // Room for 4096 records, reserved once. The flush below keeps the buffer within it, so records
    // go out in large pieces and memory use does not grow with the number of users.
    buffer.reserve(block * 4096);
    for (int u = 0; u < shape_.users; ++u) {
      std::string name;
      std::uint16_t calls = static_cast<std::uint16_t>(random.Between(1, 60));
      if (random.PerMille(100)) calls = static_cast<std::uint16_t>(calls + random.Between(100, 2500));
      // The first four users have fixed names whatever the seed. Later ones are drawn, and every
      // 17th from index 5 on (5, 22, 39) has an accented name.
      if (u == 0) {
        name = std::string(kSysopFirst) + " " + std::string(kSysopLast);
        calls = 9000;
      } else if (u == 1) {
        name = "Guest";
        calls = 7000;
      } else if (u == 2) {
        name = "Maximilian Alexander Featherstonehaugh";  // longer than a ranking keeps
      } else if (u == 3) {
        name = "Harold Long";
        calls = 40000;  // above 32767: ranks as an unsigned count
      } else if (u % 17 == 5) {
        name = Cp437(random.Pick(kAccentedNames));
      } else {
        name = PersonName(random);
        if (random.PerMille(40)) name[0] = static_cast<char>(name[0] - 'A' + 'a');  // never ranked
      }
      if (random.PerMille(30)) calls = 0;
      const std::size_t at = buffer.size();
      buffer.resize(at + block);
      const std::span<std::byte> record(buffer.data() + at, block);
      PutU32(record, 0, static_cast<std::uint32_t>(u + 1));
      PutPString(record, kUserNameField.offset, kUserNameField.capacity, name);
      RankEntry user;
      // Figures a caller of that many calls could have, within the bulletins'
      // columns: at most 9999 files and 9999.9 megabytes each way.
      const auto messages = static_cast<std::uint16_t>(random.Below(std::min(calls / 2, 20000) + 2));
      // At the limits, uploads come from Below(802), so at most 801, and downloads from
      // Below(3002), so at most 3001. At 900 KB each, 3001 downloads make 2,700,900 KB, about 2638
      // MB, which fits the column. The + 2 lets a user with no calls have 0 or 1.
      const auto uploads =
          static_cast<std::uint16_t>(random.PerMille(300) ? random.Below(std::min(calls / 4, 800) + 2) : 0);
      const auto downloads = static_cast<std::uint16_t>(random.Below(std::min<int>(calls, 3000) + 2));
      user.counters[counter::kMessagesWritten] = messages;
      user.counters[counter::kUploads] = uploads;
      user.counters[counter::kDownloads] = downloads;
      user.counters[counter::kTimesCalled] = calls;
      user.kb_uploaded = uploads * random.Between(20, 900);
      user.kb_downloaded = downloads * random.Between(20, 900);
      EncodeFields(kUserRecordLayout, user, record);
      for (int e = 0; e < kExtensionCount; ++e) {
        PutU32(record, kUserRecordSize + kUserExtensionItemSize * e, static_cast<std::uint32_t>(random.Next()));
      }
      // Asks whether one more record would still fit, before the next turn resizes the buffer;
      // without the test the buffer would outgrow its reserved room and be moved. clear keeps that
      // room for the next batch.
      if (buffer.size() + block > buffer.capacity()) {
        QX_TRY(out.Write(buffer));
        buffer.clear();
      }
    }
    QX_TRY(out.Write(buffer));
    QX_TRY(out.Commit());
    summary_.users = shape_.users;
    summary_.files.push_back(relative);
    return Status::Ok();
  }

  std::string AreaName(int area) const {
    // Topics repeat after 24, and the number added from area 25 on keeps the names apart: area 25
    // is "General Utilities 25".
    const std::string_view topic = kAreaTopics[static_cast<std::size_t>(area - 1) % kAreaTopics.size()];
    if (area <= static_cast<int>(kAreaTopics.size())) return std::string(topic);
    return std::string(topic) + " " + std::to_string(area);
  }

  Status WriteFileAreas() {
    std::vector<std::byte> areas(kAreaRecordSize * static_cast<std::size_t>(shape_.areas));
    for (int area = 1; area <= shape_.areas; ++area) {
      const std::span<std::byte> record(areas.data() + kAreaRecordSize * (area - 1), kAreaRecordSize);
      EncodeFields(kAreaRecordLayout, AreaRecord{AreaName(area)}, record);
      PutU16(record, 62, static_cast<std::uint16_t>(area));  // the host's own area number
    }
    return Save("BBS/" + HostName(kFileAreasFileName), areas);
  }

  std::string FileName(Random& random) {
    std::string stem;
    while (stem.size() < 4) stem += random.Pick(kSyllables);
    // The present syllables have 2 to 4 letters, so the loop ends at 4 to 7 and this cut to the 8
    // letters of a DOS name matters only if longer syllables are added.
    if (stem.size() > 8) stem.resize(8);
    if (random.PerMille(300)) stem.back() = static_cast<char>('0' + random.Below(10));
    return stem + std::string(random.Pick(kExtensions));
  }

  Status WriteFileRecords() {
    Random random(Stream(seed_, 3));
    AtomicFileWriter out;
    const std::string relative = "BBS/FILES/" + HostName(kFileRecordsFileName);
    QX_TRY(out.Open(dir_ + "/" + relative, Replace::kAllow));
    std::vector<std::byte> buffer;
    buffer.reserve(kFileRecordSize * 8192);
    // Record 0 is the host's header, never a file.
    buffer.resize(kFileRecordSize);
    FileRecord header;
    // In the header this field holds the number of file records; in the records after it, 0 marks
    // a listed file and 1 to 3 an offline one.
    header.leading_field = static_cast<std::uint32_t>(shape_.files);
    header.name = "HEADER.REC";
    EncodeFields(kFileRecordLayout, header, buffer);
    for (int f = 1; f <= shape_.files; ++f) {
      const std::size_t at = buffer.size();
      buffer.resize(at + kFileRecordSize);
      const std::span<std::byte> record(buffer.data() + at, kFileRecordSize);
      std::string name = FileName(random);
      int area = random.Between(1, shape_.areas);
      // The fixed cases overwrite a name and an area that were drawn all the same, so they use up
      // as many draws as before and the records after them do not change.
      if (f == 2) name = "readme.txt";                 // lower case sorts after upper case
      if (f == 3 || f == 4) {                          // the same name twice in one area
        name = "QUORIX40.ZIP";
        area = 1;
      }
      const bool offline = random.PerMille(30);
      FileRecord file;
      file.leading_field = offline ? 1u + static_cast<std::uint32_t>(random.Below(3)) : 0u;
      file.size = random.Between(900, 4'000'000);
      file.name = name;
      const std::string description = std::string(random.Pick(kDescriptionStarts)) + " " +
                                      std::string(random.Pick(kDescriptionThings)) +
                                      std::string(random.Pick(kDescriptionTails));
      file.description = Cp437(description);
      int downloads = random.PerMille(200) ? random.Between(50, 900) : random.Below(40);
      if (f == 5) downloads = 40000;  // above 32767
      file.downloads = static_cast<std::uint16_t>(downloads);
      file.area = static_cast<std::uint16_t>(area);
      EncodeFields(kFileRecordLayout, file, record);
      if (!offline) ++summary_.files_listed;
      if (buffer.size() + kFileRecordSize > buffer.capacity()) {
        QX_TRY(out.Write(buffer));
        buffer.clear();
      }
    }
    QX_TRY(out.Write(buffer));
    QX_TRY(out.Commit());
    summary_.files.push_back(relative);
    return Status::Ok();
  }

  int PickBaud(Random& random) {
    // Takes shares off the roll until it falls inside one: 600 becomes 580, 500 and 100 after the
    // first three classes, and 100 is below the 300 of the fourth, 9600 baud. A roll stays below
    // the sum of the shares, so the last return is not reached.
    int roll = random.Below(970);
    for (int b = 0; b < 5; ++b) {
      if (roll < kBauds[b].per_mille) return b;
      roll -= kBauds[b].per_mille;
    }
    return 4;
  }

  int PickProtocol(Random& random) {
    // Works as PickBaud does: 790 goes down to 290, 140 and 20, and 20 is below Kermit's 50. The
    // shares cover all 1000 rolls.
    int roll = random.Below(1000);
    for (int k = 0; k < 7; ++k) {
      if (roll < kProtocolShares[k]) return k;
      roll -= kProtocolShares[k];
    }
    return 0;
  }

  // Wraps at midnight, since a call may run past it: minute 1445 is 00:05.
  static std::string Clock(int minute) { return ZeroPadded(minute / 60 % 24, 2) + ":" + ZeroPadded(minute % 60, 2); }

  // One call block; gives the call's packed time.
  PackedDateTime AppendCall(std::string& log, Random& random, int year, int month, int day, int minute) {
    const bool local = random.PerMille(30);
    const int baud = local ? -1 : PickBaud(random);
    const std::string date = ZeroPadded(month, 2) + "-" + ZeroPadded(day, 2) + "-" + ZeroPadded(year % 100, 2);
    const std::string caller = PersonName(random);
    const std::string level = std::array<std::string_view, 5>{"10", "20", "30", "50", "99"}[random.Below(5)].data();
    log += Clock(minute) + " " + caller + " [Level " + level + "] - ";
    if (local) {
      log += "Local console on " + date + "\r\n";
    } else {
      log += std::string(random.Pick(kLocations)) + " at " + std::string(kBauds[baud].label) + " baud on " + date +
             "\r\n";
    }
    // `line` advances `at` before it writes, so each entry is one minute after the one before: a
    // call that starts at 10:00 has its first entry at 10:01. `at` is kept apart from `minute`,
    // which must stay the start of the call for the time returned below.
    int at = minute;
    auto line = [&](const std::string& text) { log += Clock(++at) + " " + text + "\r\n"; };
    if (random.PerMille(60)) line("New user added: " + caller);
    const int actions = random.Between(1, 6);
    for (int i = 0; i < actions; ++i) {
      const int kind = random.Below(14);
      if (kind < 5 || kind == 13) {
        const int protocol = PickProtocol(random);
        const int typical = baud >= 0 ? kBauds[baud].cps : 3000;
        // Gives 70 to 105 percent of the typical speed: at 2400 baud, 228 becomes 159 to 239.
        int cps = typical * random.Between(70, 105) / 100;
        if (random.PerMille(10) && baud >= 0) cps = typical * 40;  // a figure the log got wrong
        const std::string what = kind == 13 ? "Uploaded " : "Downloaded ";
        line(what + FileName(random) + " via " + std::string(kProtocols[protocol]) + " (CPS = " +
             std::to_string(cps) + ")");
      } else if (kind == 5) {
        line("Read message " + std::to_string(random.Between(1, 900)) + " in Main Board");
      } else if (kind == 6) {
        line("Entered message to All");
      } else if (kind == 7) {
        line("Bulletin " + std::to_string(random.Between(1, 9)) + " read");
      } else if (kind == 8) {
        line("Searched files for \"" + std::string(random.Pick(kSyllables)) + "\"");
      } else if (kind == 9) {
        line("Listed files in area " + std::to_string(random.Between(1, shape_.areas)));
      } else if (kind == 10) {
        line("Opened door Space Trader");
      } else if (kind == 11) {
        line(random.PerMille(500) ? "Paged sysop" : "Chat with sysop");
      } else {
        line(random.PerMille(500) ? "Joined conference Programming" : "Questionnaire answered");
      }
    }
    if (random.PerMille(20)) line("Password failure");
    const int ending = random.Below(20);
    line(ending == 0 ? "Carrier lost" : ending == 1 ? "Time limit reached" : "Logoff");
    log += kSeparator;
    return PackDateTime(year, month, day, minute / 60, minute % 60, 0);
  }

  Status WriteLog(int node) {
    // Log streams start at part 101 for node 1, clear of the parts 1 to 4 used for the other
    // files.
    Random random(Stream(seed_, 100 + static_cast<std::uint64_t>(node)));
    std::string log;
    log += "Activity log of node " + std::to_string(node) + ", " + std::string(kSystemName) + "\r\n";
    if (node == 3) {  // a preamble from the day before, never read
      int year = 0, month = 0, day = 0;
      DayAfter(start_, -1, year, month, day);
      log += "00:01 System start [Boot] - Local console on " + ZeroPadded(month, 2) + "-" + ZeroPadded(day, 2) + "-" +
             ZeroPadded(year % 100, 2) + "\r\n";
    }
    log += kSeparator;
    // Shares the calls evenly over nodes and days: 45 calls, 3 nodes and 3 days make 5 a day on
    // each node, with an average gap of 1440 / 6 = 240 minutes. The max keeps one call a day when
    // the division gives 0. Neither the nodes nor the days may be 0.
    const int per_day = std::max(1, shape_.calls / (shape_.logged_nodes * shape_.days));
    const int average_gap = std::max(1, 1440 / (per_day + 1));
    PackedDateTime newest = 0;
    for (int d = 0; d < shape_.days; ++d) {
      int year = 0, month = 0, day = 0;
      DayAfter(start_, d, year, month, day);
      // The average gap is at most 720 minutes, so the first call falls inside the day and every
      // logged day has at least one.
      int minute = random.Below(average_gap);
      PackedDateTime last = 0;
      // A day ends after per_day calls or at midnight, whichever comes first, so a log can hold
      // fewer calls than planned; that is why the total is counted and not computed.
      for (int c = 0; c < per_day && minute < 1440; ++c) {
        last = AppendCall(log, random, year, month, day, minute);
        if (d == 0) node_day_one_last_[node] = last;
        // As a run counts them: on nodes switched on, each later than the
        // one before (a second call in the same minute is not), and not on
        // node 2's first day, which is in its history already (WriteSettings).
        const bool in_history = node == 2 && d == 0;
        if (node <= shape_.logged_nodes && !in_history && last > newest) ++summary_.calls;
        // Also moved on by calls that are not counted, so the calls of node 2's second day are
        // still compared with those of its first.
        newest = std::max(newest, last);
        // Now and then two calls start in the same minute.
        minute += random.PerMille(15) ? 0 : 1 + random.Below(2 * average_gap - 1);
      }
    }
    if (node == 1) log += '\x1A';  // a Ctrl-Z ends the text
    char number[16];  // room for any int
    std::snprintf(number, sizeof number, "%03d", node);
    return Save("BBS/" + HostName(kActivityLogPrefix) + number, std::as_bytes(std::span<const char>(log.data(), log.size())));
  }

  Status WriteSettings() {
    std::vector<std::byte> file = DefaultSettingsFile();
    SettingsRecord settings = ParseSettingsRecord(std::span<const std::byte>(file).first(kSettingsRecordSize));
    for (int flag = kFileList; flag <= kWhoYest; ++flag) settings.report_flags[flag] = 1;
    settings.home_dir = kSampleHomeDir;
    settings.activity_dir = kSampleBulletinDir;
    settings.list_path = "OUT\\FILES.TXT";
    settings.top_path = "OUT\\TOPFILES.BBS";
    settings.transfers_path = "OUT\\TOPUPDN.BBS";
    settings.callers_path = "OUT\\TOPCALL.BBS";
    settings.who_called_path = "OUT\\WHOCALLD.BBS";
    settings.activity_prefix = "ACT";
    // These are the names WriteUsers gives to its first two users, so the exclusions meet real
    // records; the two places must change together.
    settings.excluded_users[0] = std::string(kSysopFirst) + " " + std::string(kSysopLast);
    settings.excluded_users[1] = "Guest";
    for (int node = 1; node <= shape_.logged_nodes; ++node) settings.node_switches[node - 1] = 1;
    if (NodeWithoutLog() != 0) settings.node_switches[NodeWithoutLog() - 1] = 1;
    for (int area = 1; area <= shape_.areas; ++area) {
      // Area 3 is off, and area 5's byte of 2 is not "on" either.
      settings.area_switches[area - 1] = area == 3 ? 0 : area == 5 ? 2 : 1;
    }
    EncodeSettingsRecord(settings, file);
    // Node 2 was counted before: its first day is already in its history.
    if (shape_.logged_nodes >= 2) {
      Random random(Stream(seed_, 4));
      NodeStats history;
      int year = 0, month = 0, day = 0;
      DayAfter(start_, -14, year, month, day);  // counted since two weeks before
      history.first_call = static_cast<std::int32_t>(PackDateTime(year, month, day, 9, 14, 0));
      // The history ends at the last call of the first day in node 2's log. Calls up to it count
      // as known, which is why WriteLog leaves that day out of the total.
      history.last_call = static_cast<std::int32_t>(node_day_one_last_[2]);
      for (int b = 0; b < kBaudClasses; ++b) {
        // The draw is scaled by the share: 25 gives 25 * 400 / 100 = 100 calls and 200 transfers
        // at 2400 baud, but only 5 calls at 300. The index runs over kBauds, so kBaudClasses may
        // not be larger than that table.
        history.baud_calls[b] = random.Between(0, 40) * kBauds[b].per_mille / 100;
        history.baud_transfers[b] = history.baud_calls[b] * 2;
        history.baud_cps[b] = history.baud_transfers[b] > 0 ? kBauds[b].cps * random.Between(85, 100) / 100 : 0;
      }
      for (int k = 0; k < kProtocolClasses; ++k) {
        history.protocol_uses[k] = random.Between(0, 60) * kProtocolShares[k] / 100;
        history.protocol_transfers[k] = history.protocol_uses[k];
        history.protocol_cps[k] = history.protocol_uses[k] > 0 ? random.Between(200, 1400) : 0;
      }
      for (int a = 0; a < kActivityKinds; ++a) history.activity_counts[a] = random.Between(0, 120);
      StoreNodeStats(file, 2, history);
    }
    QX_TRY(WriteFileAtomically(dir_ + "/" + std::string(kSampleSettingsName), file, Replace::kAllow));
    summary_.files.insert(summary_.files.begin(), std::string(kSampleSettingsName));
    return Status::Ok();
  }

  static constexpr std::string_view kSeparator =
      "------------------------------------------------------------------------\r\n";

  std::string dir_;
  std::uint64_t seed_;
  SampleShape shape_;
  std::chrono::year_month_day start_;
  SampleSummary summary_;
  // Indexed by node number, so entry 0 is unused; an entry of 0 means that no log was written for
  // the node.
  std::array<PackedDateTime, kNodeCount + 1> node_day_one_last_{};
};

}  // namespace

// Takes the exact lower-case names only. The main program allows the same four on the command line
// and then uses the result without testing it, so a name added there has to be added here.
std::optional<SampleSize> ParseSampleSize(std::string_view name) {
  if (name == "small") return SampleSize::kSmall;
  if (name == "medium") return SampleSize::kMedium;
  if (name == "large") return SampleSize::kLarge;
  if (name == "huge") return SampleSize::kHuge;
  return std::nullopt;
}

std::optional<std::chrono::year_month_day> ParseSampleDay(std::string_view text) {
  // Reads `count` digits and gives nothing at the first other character, so signs and blanks are
  // refused. It does not check the length, so the size test below has to come before the first
  // call.
  auto digits = [&](std::size_t at, std::size_t count) -> std::optional<int> {
    int value = 0;
    for (std::size_t i = at; i < at + count; ++i) {
      if (text[i] < '0' || text[i] > '9') return std::nullopt;
      value = value * 10 + (text[i] - '0');
    }
    return value;
  };
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return std::nullopt;
  const auto year = digits(0, 4), month = digits(5, 2), day = digits(8, 2);
  // 2107 is the last year a DOS date can hold. Starting at 1981 and not 1980 leaves room below,
  // since the logs and node 2's history reach back before `today`.
  if (!year || !month || !day || *year < 1981 || *year > 2107) return std::nullopt;
  const std::chrono::year_month_day date{std::chrono::year{*year}, std::chrono::month{static_cast<unsigned>(*month)},
                                         std::chrono::day{static_cast<unsigned>(*day)}};
  // Catches days the month does not have: 30 February has the right form and passes the tests
  // above.
  if (!date.ok()) return std::nullopt;
  return date;
}

SampleShape ShapeOf(SampleSize size) {
  switch (size) {
    case SampleSize::kSmall: return {3, 50, 100, 6, 45, 3, false};
    case SampleSize::kMedium: return {16, 10'000, 10'000, 40, 10'000, 5, true};
    case SampleSize::kLarge: return {64, 100'000, 100'000, 200, 100'000, 7, true};
    case SampleSize::kHuge: return {255, 1'000'000, 1'000'000, 999, 1'000'000, 7, true};
  }
  return {3, 50, 100, 6, 45, 3, false};
}

Result<SampleSummary> WriteSampleBbs(const std::string& directory, std::uint64_t seed, SampleSize size,
                                     std::optional<std::chrono::year_month_day> today) {
  SampleWriter writer(directory, seed, ShapeOf(size), today);
  return writer.Write();
}

}  // namespace quorix::tools
