/*
 * Tests the settings-file tools end to end: binary file to TOML and back, single-field edits, safe
 * replacement of files on disk, and the text and JSON reports on node call records. Most tests
 * start from one sample file, BusySettingsFile, whose field values sit at the edges of what each
 * field can hold, and compare results either byte by byte or through ProgramView, which reduces a
 * file to what its readers act on. Tests of refusals check the message and, where a file is
 * involved, that its contents did not change. Many expected strings and offsets are worked out
 * from the sample's exact values, so a change to the sample means recalculating them.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "activity/node_stats.h"
#include "records/byte_reader.h"
#include "files/native_file_system.h"
#include "records/packed_datetime.h"
#include "settings/settings_record.h"
#include "tests/support/platform.h"
#include "tests/support/temp_dir.h"
#include "tools/cfg_commands.h"
#include "tools/node_history.h"
#include "tools/range_list.h"
#include "tools/settings_fields.h"
#include "tools/settings_checks.h"
#include "tools/settings_text.h"
#include "tools/tool_error.h"

namespace quorix::tools {
namespace {

using quorix::testing::TempDir;

// The explicit size keeps 0 bytes inside the data; building the string from the pointer alone
// would stop at the first one.
std::string AsText(std::span<const std::byte> bytes) {
  return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}
std::vector<std::byte> AsBytes(std::string_view text) {
  const auto* data = reinterpret_cast<const std::byte*>(text.data());
  return std::vector<std::byte>(data, data + text.size());
}

// Everything the program takes from a settings file, in the form it uses:
// switches as on/off (area switches only when exactly 1), texts, labels and
// the node records.
struct ProgramView {
  // Holds the raw switch bytes too, so it is never compared as a whole: a node byte of 2 and one
  // of 1 both mean on, and the rebuilt file need not keep the 2.
  SettingsRecord record;
  std::array<bool, 8> flags{};
  std::vector<bool> nodes, areas;
  std::vector<std::string> excluded;
  ActivityLabels labels;
  std::vector<NodeStats> history;

  // Needs a file long enough for the record, the labels and the 220-byte records of all kNodeCount
  // nodes, because each part is cut out of the span without a length check here.
  explicit ProgramView(std::span<const std::byte> file) {
    record = ParseSettingsRecord(file.first(kSettingsRecordSize));
    for (int i = 0; i < 8; ++i) flags[i] = record.on(static_cast<ReportFlag>(i));
    // Node switches count as on for any non-zero byte, while area switches need exactly 1. A
    // stored 2 therefore gives true here and false in the next loop.
    for (auto b : record.node_switches) nodes.push_back(b != 0);
    for (auto b : record.area_switches) areas.push_back(b == 1);
    // The list ends at the first empty slot, so a name stored after a gap is dropped. The sample
    // relies on this with its name in slot 5.
    for (const std::string& name : record.excluded_users) {
      if (name.empty()) break;
      excluded.push_back(name);
    }
    labels = DecodeActivityLabels(file.subspan(kActivityLabelsOffset, kActivityLabelsBytes));
    for (int n = 1; n <= kNodeCount; ++n) history.push_back(DecodeNodeStats(file.subspan(NodeStatsOffset(n), 220)));
  }
  // Compares meaning rather than bytes, so unread noise and different non-zero values for "on"
  // make no difference. The texts are listed by hand: a text field added to the record goes
  // unnoticed by this comparison until it is added to the list as well.
  bool operator==(const ProgramView& other) const {
    const auto texts = [](const SettingsRecord& r) {
      return std::vector<std::string>{r.activity_prefix, r.list_path,       r.transfers_path, r.callers_path,
                                      r.activity_dir,    r.who_called_path, r.top_path,       r.home_dir};
    };
    return flags == other.flags && nodes == other.nodes && areas == other.areas && excluded == other.excluded &&
           texts(record) == texts(other.record) && labels == other.labels && history == other.history;
  }
};

// A settings file in which every field the program reads holds something
// other than the defaults, and the stretches it does not read hold noise.
std::vector<std::byte> BusySettingsFile() {
  std::vector<std::byte> file(kFullSettingsFileSize);
  // Since 37 is odd, the pattern runs through all 256 byte values before it repeats: 11, 48, 85
  // and so on. This fill must come first, because the later steps write the real fields over it.
  for (std::size_t i = 0; i < file.size(); ++i) file[i] = static_cast<std::byte>((i * 37 + 11) & 0xFF);
  // Gives the switches the bytes 0, 1, 2, 0, 4, 5, 0, 7, so "on" is tested with values other than
  // 1.
  for (int i = 0; i < 8; ++i) file[2 + i] = std::byte{static_cast<unsigned char>(i % 3 == 0 ? 0 : i)};
  // Each slot is a length byte plus 25 characters, 26 bytes in all. Without this clearing, the
  // noise would be taken for length bytes; slot 4, at offset 122, stays empty and ends the list.
  for (std::size_t slot = 0; slot < 10; ++slot) PutPString(file, 44 + 26 * slot, 25, "");
  PutPString(file, 44, 25, "Carla Weston");
  PutPString(file, 70, 25, "O'Brien \"Bud\"");
  PutPString(file, 96, 25, "\x90tienne");            // É
  PutPString(file, 148, 25, "After the empty slot");  // slot 5: never read
  // n counts from 0, so node n + 1 gets the byte: n = 6 puts 2 in node 7, and n = 4 puts 0 in node
  // 5. The nodes that are on start 2-4, 7-8, 10, 12, 14-15, which other tests expect literally.
  for (int n = 0; n < 255; ++n) file[304 + n] = std::byte{static_cast<unsigned char>(n % 5 == 0 ? 0 : n % 4)};
  // The bytes run 0, 1, 2 over and over. Areas 2, 5, 8 and so on hold 1 and are on; areas 3, 6, 9
  // hold 2 and must read as off.
  for (int k = 0; k < 999; ++k) file[559 + k] = std::byte{static_cast<unsigned char>(k % 3)};
  PutPString(file, settings_offset::kActivityPrefix, 5, "NODE");
  PutPString(file, settings_offset::kHomeDir, 67, "C:\\BBS\\");
  PutPString(file, settings_offset::kListPath, 67, "C:\\BULL\\FILES.TXT");
  PutPString(file, settings_offset::kTopPath, 67, "");
  PutPString(file, settings_offset::kTransfersPath, 67, "C:\\BULL\\UPDN.BBS");
  // Exactly 67 characters fill the field to its last byte, the longest text it can hold.
  PutPString(file, settings_offset::kCallersPath, 67, std::string(67, 'C'));
  PutPString(file, settings_offset::kActivityDir, 67, "D:\\");
  PutPString(file, settings_offset::kWhoCalledPath, 67, "WHO\x81.BBS");  // ü
  // Starting from the defaults gives every label a valid value; the changes below then add the
  // edge cases: box-drawing characters, empty texts, and a name of 22 characters.
  ActivityLabels labels = DefaultActivityLabels();
  labels.title_line1 = "\xC9\xCD Title \xCD\xBB";
  labels.title_line2 = "";
  labels.baud_labels[4] = "28800";
  labels.protocol_match[6] = "";
  labels.activity_names[16] = std::string(22, 'N');
  EncodeActivityLabels(labels, std::span<std::byte>(file).subspan(kActivityLabelsOffset, kActivityLabelsBytes));
  NodeStats one;
  one.first_call = static_cast<std::int32_t>(PackDateTime(1991, 3, 15, 14, 5, 0));
  one.last_call = static_cast<std::int32_t>(PackDateTime(1996, 2, 29, 23, 59, 58));
  one.baud_calls = {1, 2, 3, 4, 5};
  // The lowest 32-bit value is written as -2147483647 - 1 because the literal 2147483648 does not
  // fit an int, so a plain minus sign in front of it would not give an int constant.
  one.protocol_cps = {-7, 0, 2147483647, 0, 0, 0, -2147483647 - 1};
  one.activity_counts[16] = 99;
  NodeStats odd;  // times that are no calendar date are kept as numbers
  odd.first_call = 0x12000000;  // month 0
  odd.last_call = -1;
  // Only these three nodes get chosen records; the others keep the noise as their history, so the
  // round trip also carries arbitrary numbers. Node 7 is zeroed on purpose, to have a record that
  // the listings leave out.
  for (const auto& [node, stats] : {std::pair{1, one}, std::pair{255, odd}, std::pair{7, NodeStats{}}}) {
    StoreNodeStats(file, node, stats);
  }
  return file;
}

// The bytes may differ after a round trip, so the first comparison goes through ProgramView.
// Showing the rebuilt file again must then give the identical text, which also catches differences
// that the view does not compare.
TEST(SettingsText, ShowThenNewReadsTheSameForEveryField) {
  const std::vector<std::byte> original = BusySettingsFile();
  auto shown = SettingsToToml(original, "BUSY.CFG");
  ASSERT_TRUE(shown.ok()) << Describe(shown.error());
  auto rebuilt = SettingsFromToml(shown.value(), "BUSY.toml");
  ASSERT_TRUE(rebuilt.ok()) << Describe(rebuilt.error()) << "\n" << shown.value();
  EXPECT_EQ(rebuilt.value().size(), kFullSettingsFileSize);
  EXPECT_TRUE(ProgramView(rebuilt.value()) == ProgramView(original));
  auto again = SettingsToToml(rebuilt.value(), "REBUILT.CFG");
  ASSERT_TRUE(again.ok());
  EXPECT_EQ(again.value(), shown.value()) << quorix::testing::FirstDifference(shown.value(), again.value());
}

TEST(SettingsText, ShowNamesSwitchesRangesAndLabels) {
  auto shown = SettingsToToml(BusySettingsFile(), "BUSY.CFG");
  ASSERT_TRUE(shown.ok());
  const std::string& text = shown.value();
  // Texts appear in single quotes, where TOML takes backslashes literally; the name with an
  // apostrophe needs double quotes and escapes instead. Call times that are no date appear as
  // unsigned numbers: 0x12000000 is 301989888, and the stored -1 is 4294967295.
  for (const char* expected : {
           "FileList = false\n", "TopFiles = true\n", "DirVideo = true\n",
           "HomeDir = 'C:\\BBS\\'\n", "WhoCalledPath = 'WHOü.BBS'\n",
           "excluded_users = ['Carla Weston', \"O'Brien \\\"Bud\\\"\", 'Étienne']\n",
           "title_line1 = '╔═ Title ═╗'\n", "title_line2 = ''\n",
           "{ match = 'Zmodem', name = 'Zmodem' },\n", "{ match = '', name = 'ASCII' },\n",
           "first_call = 1991-03-15T14:05:00\n", "last_call = 1996-02-29T23:59:58\n",
           "first_call = 301989888\n", "last_call = 4294967295\n"}) {
    EXPECT_NE(text.find(expected), std::string::npos) << expected << "\n" << text;
  }
  // Nodes 1-255 with a non-zero byte; areas whose byte is exactly 1.
  EXPECT_NE(text.find("nodes = \"2-4,7-8,10,12,14-15,"), std::string::npos);
  // Area k + 1 holds k % 3, so the value 1 falls on areas 2, 5 and 8. Reading any non-zero byte as
  // on would give "2-3,5-6,8-9" instead.
  EXPECT_NE(text.find("areas = \"2,5,8,"), std::string::npos);
  EXPECT_EQ(text.find("node = 7\n"), std::string::npos) << "an all-zero record is left out";
}

TEST(SettingsText, CallTimesFollowTheGregorianCalendarToTheEndOfThePackedDates) {
  std::vector<std::byte> file = BusySettingsFile();
  NodeStats stats;
  // 2100 is divisible by 100 but not by 400, so 29 February does not exist and the packed value
  // must come out as a plain number. 2104 is an ordinary leap year, and its 29 February must still
  // be shown as a date.
  stats.first_call = static_cast<std::int32_t>(PackDateTime(2100, 2, 29, 10, 0, 0));  // 2100 has no leap day
  stats.last_call = static_cast<std::int32_t>(PackDateTime(2104, 2, 29, 12, 30, 0));
  const auto bytes = EncodeNodeStats(stats);
  // Overwrites node 1's record in place. Only that record changes, so both expected lines come
  // from the values set above.
  std::copy(bytes.begin(), bytes.end(), file.begin() + static_cast<std::ptrdiff_t>(NodeStatsOffset(1)));
  auto shown = SettingsToToml(file, "BUSY.CFG");
  ASSERT_TRUE(shown.ok());
  EXPECT_NE(shown.value().find("first_call = " + std::to_string(static_cast<std::uint32_t>(stats.first_call)) + "\n"),
            std::string::npos)
      << shown.value();
  EXPECT_NE(shown.value().find("last_call = 2104-02-29T12:30:00\n"), std::string::npos) << shown.value();
}

// A shorter list replaces only the entries it gives: baud = ['110'] changes the first label, and
// the second keeps its default "1200". Sections that are absent leave switches off, paths empty
// and node records all zero.
TEST(SettingsText, NewGivesDefaultsForWhatIsNotGiven) {
  auto file = SettingsFromToml("[paths]\nHomeDir = 'C:\\BBS\\'\n[labels]\nbaud = ['110']\n", "mini.toml");
  ASSERT_TRUE(file.ok()) << Describe(file.error());
  const ProgramView view(file.value());
  EXPECT_EQ(view.record.home_dir, "C:\\BBS\\");
  EXPECT_EQ(view.record.list_path, "");
  EXPECT_EQ(view.flags, (std::array<bool, 8>{}));
  EXPECT_EQ(view.labels.baud_labels[0], "110");
  EXPECT_EQ(view.labels.baud_labels[1], "1200");
  EXPECT_EQ(view.labels.activity_match[4], "New user added");
  EXPECT_TRUE(std::all_of(view.history.begin(), view.history.end(), [](const NodeStats& s) { return s == NodeStats{}; }));
}

TEST(SettingsText, NewRefusesWhatWouldNotFitOrIsUnknown) {
  // Most cases sit just past a limit: node 256 of 255, a sixth baud label of five, 2147483648 for
  // a signed 32-bit count, or an odd second where times are stored in two-second steps. Matching
  // only part of each message leaves the rest of its wording free to change.
  const struct {
    const char* toml;
    const char* message;  // part of the message
  } cases[] = {
      {"[paths]\nHomeDir = '" "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA" "'\n",
       "t.toml:2: paths.HomeDir: \"AAAA"},
      {"[paths]\nHomeDri = 'C:\\'\n", "t.toml:2: paths.HomeDri: unknown path"},
      {"[report]\n", "t.toml:1: report: unknown section"},
      {"[reports]\nFileList = 1\n", "reports.FileList: expected true or false"},
      {"[selection]\nnodes = '1-256'\n", "t.toml:2: selection.nodes: 256 is outside 1 to 255"},
      {"[selection]\nareas = '5-3'\n", "selection.areas: range \"5-3\" runs backwards"},
      {"[selection]\nexcluded_users = ['A', '']\n", "selection.excluded_users.2: an empty name"},
      {"[labels]\nprotocols = [{ match = 'Z', name = 'Zmodem-G' }]\n", "labels.protocol.1.name"},
      {"[labels]\nbaud = ['1', '2', '3', '4', '5', '6']\n", "at most 5 labels"},
      {"[labels]\ntitle_line1 = 'Price in €'\n", "labels.title_line1: \"Price in €\" has a character outside code page 437"},
      {"[[history]]\nnode = 0\n", "history.node: 0 is outside 1 to 255"},
      {"[[history]]\nnode = 3\nbaud_calls = [2147483648]\n", "history.node3.baud_calls: 2147483648 does not fit"},
      {"[[history]]\nnode = 3\nfirst_call = 1996-03-11T14:05:01\n", "two-second steps"},
      {"[paths\n", "t.toml:1"},
      // An empty key names no setting, in any section.
      {"[labels]\n'' = 'x'\n", "t.toml:2: labels.: unknown label"},
      {"[paths]\n'' = 'C:\\'\n", "t.toml:2: paths.: unknown path"},
      {"[reports]\n'' = true\n", "reports."},
  };
  for (const auto& c : cases) {
    auto file = SettingsFromToml(c.toml, "t.toml");
    // Stops the test at the first accepted case, because error() below is meaningful only for a
    // failed result.
    ASSERT_FALSE(file.ok()) << c.toml;
    EXPECT_NE(Describe(file.error()).find(c.message), std::string::npos) << Describe(file.error());
  }
}

TEST(SettingsText, ShowRefusesBytesThatTextCannotCarry) {
  std::vector<std::byte> file = DefaultSettingsFile();
  // The length 3 has to be given: a string built from the literal alone would end at the 0 byte
  // and hold just "A", and nothing would be refused.
  PutPString(file, settings_offset::kTopPath, 67, std::string("A\0B", 3));  // a 0 byte shows as a blank
  auto shown = SettingsToToml(file, "S.CFG");
  ASSERT_FALSE(shown.ok());
  EXPECT_EQ(Describe(shown.error()), "paths.TopPath: character 2 (byte 0) cannot be shown as text");

  file = DefaultSettingsFile();
  // Writes the length byte directly, claiming 68 characters in a field that has room for 67.
  file[settings_offset::kHomeDir] = std::byte{68};
  shown = SettingsToToml(file, "S.CFG");
  ASSERT_FALSE(shown.ok());
  EXPECT_NE(Describe(shown.error()).find("paths.HomeDir: length byte 68"), std::string::npos);

  // The fixed record takes 2108 bytes, so 2107 is the longest file that is still too short to
  // read.
  shown = SettingsToToml(std::vector<std::byte>(2107), "SHORT.CFG");
  ASSERT_FALSE(shown.ok());
  EXPECT_EQ(shown.error().code, kReadBeyondEnd);
}

TEST(SettingsText, ShowOfAShortFileSaysWhichRecordsItHolds) {
  std::vector<std::byte> file = DefaultSettingsFile();
  // Leaves 100 of the 220 bytes of node 4's record. A cut record does not count, so only nodes 1
  // to 3 are reported.
  file.resize(NodeStatsOffset(4) + 100);
  auto shown = SettingsToToml(file, "S.CFG");
  ASSERT_TRUE(shown.ok());
  EXPECT_NE(shown.value().find("records for nodes 1 to 3 only"), std::string::npos);
}

// Position n - 1 in the vector stands for number n. Two neighbours already form a range, so 19 and
// 20 become "19-20", while a lone 12 stays as it is. Blanks around an entry are accepted, but "5
// 6" is not, since a blank does not separate entries.
TEST(RangeList, FormatsAndParses) {
  std::vector<bool> on(20);
  for (int n : {1, 2, 3, 4, 5, 6, 7, 8, 12, 19, 20}) on[n - 1] = true;
  EXPECT_EQ(FormatRanges(on), "1-8,12,19-20");
  EXPECT_EQ(FormatRanges(std::vector<bool>(5)), "");
  auto parsed = ParseRanges(" 1-8, 12 ,19-20", 20, "nodes");
  ASSERT_TRUE(parsed.ok());
  EXPECT_EQ(parsed.value(), on);
  // An empty text is a valid list with nothing switched on, the counterpart of FormatRanges giving
  // "" for a vector without true entries.
  EXPECT_TRUE(ParseRanges("", 20, "nodes").ok());
  for (const char* bad : {"0", "21", "1-", "a", "3-2", "1,,2", "1-2-3", "5 6"}) {
    EXPECT_FALSE(ParseRanges(bad, 20, "nodes").ok()) << bad;
  }
}

// The expected file: the original with the given bytes replaced.
std::vector<std::byte> Patched(std::vector<std::byte> file, std::size_t offset, std::string_view bytes) {
  for (std::size_t i = 0; i < bytes.size(); ++i) file[offset + i] = static_cast<std::byte>(bytes[i]);
  return file;
}

TEST(SettingsSet, ChangesOnlyTheNamedFieldsBytes) {
  // Each case starts from this same file, so the cases do not build on one another.
  const std::vector<std::byte> original = BusySettingsFile();
  // Busy file: FileList 0, TopFiles 1, TopUpDn 2, TopCall 0, ActLog 4; node 7's byte is 2,
  // node 5's is 0; area 3's byte is 2 (off), area 2's is 1; excluded users in slots 1 to 3.
  const struct {
    // In the expected bytes below, the first byte of a text is its length: "\x08" stands before
    // the eight characters of E:\HOST\. The literals are split after it because a following E, A
    // or b would be read as another hex digit. A single 0 byte is built with std::string(1, '\0'),
    // since a view made from the literal "\0" would be empty.
    std::vector<std::string> assignments;
    std::vector<std::byte> expected;
  } cases[] = {
      {{"HomeDir=E:\\HOST\\"}, Patched(original, 1972, "\x08" "E:\\HOST\\")},
      {{"paths.ActivityPrefix=AB"}, Patched(original, 1558, "\x02" "AB")},
      {{"FileList=on"}, Patched(original, 2, "\x01")},
      {{"TopUpDn=on"}, original},                       // already on (2): kept as stored
      {{"reports.ActLog=off"}, Patched(original, 6, std::string(1, '\0'))},
      {{"node.7=on", "node.5=on"}, Patched(original, 304 + 4, "\x01")},
      {{"area.3=on"}, Patched(original, 559 + 2, "\x01")},
      {{"area.2=off", "area.1=off"}, Patched(original, 559 + 1, std::string(1, '\0'))},
      {{"excluded_users.2=Bud"}, Patched(original, 70, "\x03" "Bud")},
      {{"excluded_users=Anna, Bo"},
       Patched(Patched(Patched(original, 44, "\x04" "Anna"), 70, "\x02" "Bo"), 96, std::string(1, '\0'))},
      {{"title_line2=Übersicht"}, Patched(original, 2108 + 23, "\x09\x9A" "bersicht")},
      {{"labels.baud.1=110"}, Patched(original, 2108 + 161, "\x03" "110")},
      {{"protocol.7.match=ASCII"}, Patched(original, 2108 + 201 + 6 * 23, "\x05" "ASCII")},
      {{"activity.17.name=Logoffs"}, Patched(original, 2108 + 809 + 16 * 23, "\x07" "Logoffs")},
      {{"WhoCalledPath=WHOü.BBS"}, original},  // the value it already has
  };
  for (const auto& c : cases) {
    auto changed = ApplyAssignments(original, c.assignments);
    ASSERT_TRUE(changed.ok()) << c.assignments[0] << ": " << Describe(changed.error());
    // Compares the whole file, so a stray change anywhere fails the case, not just a wrong value
    // in the named field.
    EXPECT_TRUE(changed.value() == c.expected)
        << c.assignments[0] << ": " << quorix::testing::FirstDifference(AsText(c.expected), AsText(changed.value()));
  }
}

// Assigning a list sets every switch, but a byte is rewritten only if its on/off reading changes.
// Node 2 is already on and keeps its 9; area 4 is already off and keeps its 2; nodes 1 and 3 and
// area 1 become 1.
TEST(SettingsSet, RangesSwitchOnlyTheNodesWhoseReadingChanges) {
  std::vector<std::byte> file = DefaultSettingsFile();
  file[304 + 1] = std::byte{9};  // node 2 on with an unusual value
  file[559 + 3] = std::byte{2};  // area 4 off with an unusual value
  auto changed = ApplyAssignments(file, {"nodes=1-3", "areas=1"});
  ASSERT_TRUE(changed.ok());
  std::vector<std::byte> expected = file;
  expected[304] = expected[304 + 2] = std::byte{1};
  expected[559] = std::byte{1};
  EXPECT_TRUE(changed.value() == expected);
}

TEST(SettingsSet, RefusedValuesLeaveTheFileUnchanged) {
  std::vector<std::string> warnings;
  TempDir dir;
  const std::vector<std::byte> original = BusySettingsFile();
  dir.WriteFile("S.CFG", original);
  // The case with FileList=on before node.0=on shows that a command is all or nothing: the first
  // assignment is valid on its own, yet it must not reach the file when the second is refused.
  const struct {
    std::vector<std::string> assignments;
    const char* message;
  } cases[] = {
      {{"HomeDir=" + std::string(68, 'X')}, "paths.HomeDir: \"XXXX"},
      {{"FileList=on", "node.0=on"}, "node.0: node numbers run from 1 to 255"},
      {{"node.256=on"}, "node numbers run from 1 to 255"},
      {{"nodes=1-8,300"}, "selection.nodes: 300 is outside 1 to 255"},
      {{"area.1000=on"}, "file area numbers run from 1 to 999"},
      {{"baud.1=1234567890"}, "baud.1: \"1234567890\" is 10 characters, longer than the field's 7"},
      {{"protocol.1.name=Zmodem-G"}, "longer than the field's 7"},
      {{"activity.18.match=x"}, "activity kind numbers run from 1 to 17"},
      {{"FileList=maybe"}, "reports.FileList: \"maybe\" is not on or off"},
      {{"HomeDri=C:\\"}, "HomeDri: no such setting"},
      {{"HomeDir"}, "expected KEY=VALUE"},
      {{"title_line1=50 €"}, "outside code page 437"},
      {{"excluded_users=1,2,3,4,5,6,7,8,9,10,11"}, "11 names, but there are only 10 slots"},
      {{"excluded_users=A,,B"}, "excluded_users.2: an empty name"},
  };
  for (const auto& c : cases) {
    // All cases share one file on disk, so each refusal must leave it intact for the next case as
    // well.
    const Status status = SetSettingsFields(dir.Host("S.CFG"), c.assignments, warnings);
    ASSERT_FALSE(status.ok()) << c.assignments.back();
    EXPECT_NE(Describe(status.error()).find(c.message), std::string::npos) << Describe(status.error());
    EXPECT_TRUE(dir.ReadFile("S.CFG") == AsText(original)) << c.assignments.back();
  }
}

TEST(SettingsSet, FieldsBeyondAShortFileAreRefused) {
  std::vector<std::string> warnings;
  TempDir dir;
  std::vector<std::byte> file = DefaultSettingsFile();
  // Keeps the fixed record and nothing else. The labels start right after it, at byte 2108, so a
  // baud label has no place in this file, while HomeDir lies inside the record and can still be
  // set.
  file.resize(kSettingsRecordSize);
  dir.WriteFile("S.CFG", file);
  const Status status = SetSettingsFields(dir.Host("S.CFG"), {"baud.1=300"}, warnings);
  ASSERT_FALSE(status.ok());
  EXPECT_NE(Describe(status.error()).find("ends at byte 2108"), std::string::npos);
  EXPECT_TRUE(SetSettingsFields(dir.Host("S.CFG"), {"HomeDir=C:\\"}, warnings).ok());
  // An accepted edit must not lengthen the file: it stays at the size of the record.
  EXPECT_EQ(dir.ReadFile("S.CFG").size(), kSettingsRecordSize);
}

TEST(SettingsFileWrite, AFailedRenameLeavesTheOldFile) {
  std::vector<std::string> warnings;
  TempDir dir;
  const std::vector<std::byte> original = BusySettingsFile();
  dir.WriteFile("S.CFG", original);
  // Stands in for the last step, which puts the finished file in place, and reports a full disk as
  // an error number. Everything before that step runs for real, so the test covers the cleanup
  // after a complete temporary file has been written.
  const RenameStep failing = [](const std::string&, const std::string&) { return ENOSPC; };
  const Status set = SetSettingsFields(dir.Host("S.CFG"), {"HomeDir=C:\\NEW\\"}, warnings, failing);
  ASSERT_FALSE(set.ok());
  EXPECT_EQ(set.error().code, kDiskWriteError);
  // Force is needed here: S.CFG exists, and without it the command would be refused with
  // kAccessDenied before the failing rename was ever tried.
  const Status created = NewSettingsFile(dir.Host("S.CFG"), std::nullopt, /*force=*/true, warnings, failing);
  ASSERT_FALSE(created.ok());
  EXPECT_TRUE(dir.ReadFile("S.CFG") == AsText(original));
  // No temporary file is left behind.
  int entries = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir.path())) ++entries;
  EXPECT_EQ(entries, 1);
}

// A run holds its settings file locked from start to end; set and a forced
// new must not replace the file under it, and go ahead once it is done.
TEST(SettingsFileWrite, AFileThatARunIsUsingIsNotReplaced) {
  std::vector<std::string> warnings;
  TempDir dir;
  const std::vector<std::byte> original = BusySettingsFile();
  dir.WriteFile("S.CFG", original);
  NativeFileSystem run_files;
  {
    // The lock lasts as long as run_lock, so the inner block marks the length of the run. The edit
    // after the block succeeds only because leaving it has released the lock.
    auto run_lock = run_files.LockFile(dir.Host("S.CFG"));
    ASSERT_TRUE(run_lock.ok());
    const Status set = SetSettingsFields(dir.Host("S.CFG"), {"HomeDir=C:\\NEW\\"}, warnings);
    ASSERT_FALSE(set.ok());
    EXPECT_EQ(set.error().code, kSharingViolation);
    EXPECT_NE(Describe(set.error()).find("a quorix run is using it"), std::string::npos) << Describe(set.error());
    const Status created = NewSettingsFile(dir.Host("S.CFG"), std::nullopt, /*force=*/true, warnings);
    ASSERT_FALSE(created.ok());
    EXPECT_EQ(created.error().code, kSharingViolation);
    EXPECT_TRUE(dir.ReadFile("S.CFG") == AsText(original));
  }
  ASSERT_TRUE(SetSettingsFields(dir.Host("S.CFG"), {"HomeDir=C:\\NEW\\"}, warnings).ok());
  EXPECT_EQ(ProgramView(AsBytes(dir.ReadFile("S.CFG"))).record.home_dir, "C:\\NEW\\");
}

// show and stats do not read the file while a run writes its node records into it.
TEST(SettingsFileRead, AFileThatARunIsUsingIsNotRead) {
  TempDir dir;
  dir.WriteFile("S.CFG", BusySettingsFile());
  NativeFileSystem run_files;
  {
    auto run_lock = run_files.LockFile(dir.Host("S.CFG"));
    ASSERT_TRUE(run_lock.ok());
    // Both calls are made while the list is being built, before the first pass of the loop, so the
    // lock has to be held before this line and not taken inside the loop.
    for (const auto& read : {ShowSettingsFile(dir.Host("S.CFG")), ShowNodeStats(dir.Host("S.CFG"), {})}) {
      ASSERT_FALSE(read.ok());
      EXPECT_EQ(read.error().code, kSharingViolation);
      EXPECT_NE(Describe(read.error()).find("a quorix run is using it"), std::string::npos) << Describe(read.error());
    }
  }
  EXPECT_TRUE(ShowSettingsFile(dir.Host("S.CFG")).ok());
  EXPECT_TRUE(ShowNodeStats(dir.Host("S.CFG"), {}).ok());
}

// The sample builder streams its large files through the same writer.
TEST(SettingsFileWrite, AWriterOnlyReplacesTheTargetWhenItCommits) {
  TempDir dir;
  dir.WriteFile("USERS.DAT", "old");
  {
    // Goes out of scope without Commit, which must discard "half" and leave USERS.DAT as it was.
    AtomicFileWriter abandoned;
    ASSERT_TRUE(abandoned.Open(dir.Host("USERS.DAT"), Replace::kAllow).ok());
    ASSERT_TRUE(abandoned.Write(std::string_view("half")).ok());
  }
  EXPECT_EQ(dir.ReadFile("USERS.DAT"), "old");
  AtomicFileWriter writer;
  ASSERT_TRUE(writer.Open(dir.Host("USERS.DAT"), Replace::kAllow).ok());
  ASSERT_TRUE(writer.Write(std::string_view("new ")).ok());
  ASSERT_TRUE(writer.Write(std::string_view("contents")).ok());
  // Two successful writes are still invisible under the target's name; the contents change in one
  // step at Commit, so a reader sees either the old file or the new one.
  EXPECT_EQ(dir.ReadFile("USERS.DAT"), "old");
  ASSERT_TRUE(writer.Commit().ok());
  EXPECT_EQ(dir.ReadFile("USERS.DAT"), "new contents");
  EXPECT_FALSE(writer.Write(std::string_view("more")).ok());  // committed: nothing more goes in
  int entries = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir.path())) ++entries;
  // One entry means that neither the abandoned writer nor the committed one left a temporary file
  // beside USERS.DAT.
  EXPECT_EQ(entries, 1);
}

TEST(SettingsFileWrite, NewRefusesToReplaceUnlessForced) {
  std::vector<std::string> warnings;
  TempDir dir;
  dir.WriteFile("S.CFG", "old");
  const Status refused = NewSettingsFile(dir.Host("S.CFG"), std::nullopt, false, warnings);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().code, kAccessDenied);
  EXPECT_EQ(dir.ReadFile("S.CFG"), "old");
  // Without a description file, new builds the file from the built-in template, so the expected
  // bytes come from converting TemplateToml directly.
  ASSERT_TRUE(NewSettingsFile(dir.Host("S.CFG"), std::nullopt, true, warnings).ok());
  EXPECT_TRUE(dir.ReadFile("S.CFG") == AsText(SettingsFromToml(TemplateToml(), "template").value()));

  dir.WriteFile("in.toml", "[reports]\nFileList = true\n[paths]\nHomeDir = 'C:\\BBS\\'\n");
  ASSERT_TRUE(NewSettingsFile(dir.Host("NEW.CFG"), dir.Host("in.toml"), false, warnings).ok());
  // The byte vector is a temporary that ends with this statement, so ProgramView must keep copies
  // of what it reads and no references into the file.
  const ProgramView view(AsBytes(dir.ReadFile("NEW.CFG")));
  EXPECT_TRUE(view.flags[kFileList]);
  EXPECT_EQ(view.record.home_dir, "C:\\BBS\\");

  dir.WriteFile("bad.toml", "[paths]\nNope = ''\n");
  EXPECT_FALSE(NewSettingsFile(dir.Host("BAD.CFG"), dir.Host("bad.toml"), false, warnings).ok());
  // A description that is refused must not leave an empty or partial target behind.
  EXPECT_FALSE(dir.Exists("BAD.CFG"));
}

// With no nodes named, only records holding something are listed. Node 255 has times but no counts
// and still appears, while the all-zero node 7 does not. Naming a node lists it in either case.
TEST(NodeHistory, ShowsNodesWithCallsAndNamedOnes) {
  std::vector<std::byte> file = BusySettingsFile();
  auto all = DescribeNodeHistory(file, {});
  ASSERT_TRUE(all.ok());
  EXPECT_NE(all.value().find("Node 1\n  First call   1991-03-15T14:05:00\n  Last call    1996-02-29T23:59:58\n"),
            std::string::npos)
      << all.value();
  EXPECT_NE(all.value().find("    28800             5        0          0\n"), std::string::npos) << all.value();
  // The cps column is 9 characters wide, as the 28800 line shows, but the lowest 32-bit value
  // takes 11. It is printed in full, so it touches the 0 before it instead of being cut.
  EXPECT_NE(all.value().find("    ASCII             0-2147483648          0\n"), std::string::npos) << all.value();
  EXPECT_NE(all.value().find("    NNNNNNNNNNNNNNNNNNNNNN     99\n"), std::string::npos);
  EXPECT_NE(all.value().find("Node 255\n  First call   not a date (301989888)\n  Last call    not a date (4294967295)\n"),
            std::string::npos);
  EXPECT_EQ(all.value().find("Node 7\n"), std::string::npos);

  auto named = DescribeNodeHistory(file, {7});
  ASSERT_TRUE(named.ok());
  // Searching backwards from position 0 can match only at the start, so this checks that the
  // output begins with node 7 and lists no node before it.
  EXPECT_EQ(named.value().rfind("Node 7\n  First call   none\n", 0), 0u) << named.value();
  EXPECT_FALSE(DescribeNodeHistory(file, {256}).ok());
  // The file now ends where node 3's record would begin. A valid node without a record is reported
  // in the text, whereas node 256 above is an error.
  file.resize(NodeStatsOffset(3));
  named = DescribeNodeHistory(file, {3});
  ASSERT_TRUE(named.ok());
  EXPECT_NE(named.value().find("no complete record"), std::string::npos);
}

TEST(NodeHistory, JsonHasAStableSchema) {
  std::vector<std::byte> file = BusySettingsFile();
  file.resize(NodeStatsOffset(255) + 10);  // node 255's record is cut
  // One node of each kind: 1 has calls, 7 has a record of zeros, and 255 is cut after 10 of its
  // 220 bytes.
  const auto json = NodeHistoryJson(file, {1, 7, 255});
  ASSERT_TRUE(json.ok());
  const std::string& text = json.value();
  const std::string expected_start =
      "{\n  \"schema\": \"quorix-node-stats/1\",\n  \"nodes\": [\n    {\n      \"node\": 1,\n"
      "      \"has_record\": true,\n      \"first_call\": \"1991-03-15T14:05:00\",\n";
  // Compares text and not parsed JSON, so the order of the keys and the indentation are fixed as
  // well.
  EXPECT_EQ(text.substr(0, expected_start.size()), expected_start) << text;
  EXPECT_NE(text.find("\"last_call\": \"1996-02-29T23:59:58\""), std::string::npos);
  EXPECT_NE(text.find("{\n          \"label\": \"28800\",\n          \"calls\": 5,\n          \"average_cps\": 0,"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("\"average_cps\": -2147483648"), std::string::npos);
  EXPECT_NE(text.find("\"name\": \"" + std::string(22, 'N') + "\",\n          \"count\": 99\n"), std::string::npos);
  // A named node without calls is listed with zeros and no times; one the file does not reach has no record.
  EXPECT_NE(text.find("\"node\": 7,\n      \"has_record\": true,\n      \"first_call\": null,\n"
                      "      \"first_call_packed\": 0,"),
            std::string::npos);
  EXPECT_NE(text.find("{\n      \"node\": 255,\n      \"has_record\": false\n    }"), std::string::npos) << text;

  // Without nodes named: only those with calls; times that are no date are null beside their number.
  const std::string all = NodeHistoryJson(BusySettingsFile(), {}).value();
  EXPECT_EQ(all.find("\"node\": 7,"), std::string::npos);
  // The packed number stays in the output beside the null, so a reader can tell a time that is no
  // date (301989888) from no call at all (0).
  EXPECT_NE(all.find("\"first_call\": null,\n      \"first_call_packed\": 301989888,\n"
                     "      \"last_call\": null,\n      \"last_call_packed\": 4294967295,"),
            std::string::npos);
  EXPECT_FALSE(NodeHistoryJson(file, {0}).ok());
}

// The keys of every kind of object in `stats --json`, exactly: a renamed,
// lost or added key is a change of the schema.
TEST(NodeHistory, JsonKeysOfEveryKindOfEntry) {
  using Keys = std::set<std::string>;
  // Collects the keys into a set, so the checks below depend on which keys exist and not on their
  // order.
  const auto keys = [](const nlohmann::json& object) {
    Keys names;
    for (const auto& [name, value] : object.items()) names.insert(name);
    return names;
  };
  TempDir dir;
  std::vector<std::byte> file = BusySettingsFile();
  file.resize(NodeStatsOffset(255) + 10);  // node 255 has no complete record
  dir.WriteFile("S.CFG", file);
  const auto shown = ShowNodeStats(dir.Host("S.CFG"), {1, 255}, StatsFormat::kJson);
  ASSERT_TRUE(shown.ok()) << Describe(shown.error());
  const nlohmann::json document = nlohmann::json::parse(shown.value());
  EXPECT_EQ(keys(document), (Keys{"schema", "nodes"}));
  const nlohmann::json& nodes = document.at("nodes");
  ASSERT_EQ(nodes.size(), 2u);
  EXPECT_EQ(keys(nodes[0]), (Keys{"node", "has_record", "first_call", "first_call_packed", "last_call",
                                  "last_call_packed", "baud_classes", "protocols", "activities"}));
  EXPECT_EQ(keys(nodes[1]), (Keys{"node", "has_record"}));
  const struct {
    const char* list;
    Keys entry;
  } lists[] = {
      {"baud_classes", {"label", "calls", "average_cps", "transfers"}},
      {"protocols", {"name", "uses", "average_cps", "transfers"}},
      {"activities", {"name", "count"}},
  };
  for (const auto& list : lists) {
    // Without this check an empty list would pass, because the loop below would have nothing to
    // compare.
    ASSERT_FALSE(nodes[0].at(list.list).empty()) << list.list;
    for (const nlohmann::json& entry : nodes[0].at(list.list)) EXPECT_EQ(keys(entry), list.entry) << list.list;
  }
}

}  // namespace
}  // namespace quorix::tools

namespace quorix::tools {
namespace {

TEST(SettingsChecks, DirectoriesMustEndInASeparatorAndMissingFoldersAreWarned) {
  quorix::testing::TempDir dir;
  // Relative paths in the settings are looked up from the current folder, so it must be the one
  // holding BBS and Out. Declared after dir, it is destroyed first, before the temporary folder.
  const quorix::testing::ScopedCurrentDir here(dir.path());  // where quorix runs
  dir.MakeDir("BBS");
  dir.MakeDir("Out");
  dir.WriteFile("S.CFG", AsText(DefaultSettingsFile()));
  struct Case {
    // The cases share one S.CFG and an accepted value stays in it for the later ones. The missing
    // folder NEW, for example, is still set when ListPath is changed without a warning, which
    // shows that only the fields named in the command are checked.
    std::string assignment;
    std::string refusal;  // empty: accepted
    std::string warning;  // empty: none
  };
  // HomeDir and ActivityDir are joined to file names as they stand, so a missing separator would
  // turn BBS into "BBSmakewild.dat"; that is refused. A folder that does not exist yet gives only
  // a warning. In paths that name a file, only the part before the last separator is looked up, so
  // FILES.TXT alone raises no warning.
  const Case kCases[] = {
      {"HomeDir=BBS\\", "", ""},
      {"HomeDir=bbs/", "", ""},  // found ignoring case, "/" as good as "\"
      {"HomeDir=", "", ""},      // the current folder
      {"HomeDir=C:", "", ""},
      {"HomeDir=BBS", "\"BBS\" does not end in \\ or :, and quorix puts file names right after it (\"BBSmakewild.dat\")", ""},
      {"ActivityDir=OUT", "(\"OUTACT001.BBS\"); write \"OUT\\\"", ""},
      {"ActivityDir=OUT\\", "", ""},
      {"ActivityDir=NEW\\", "", "paths.ActivityDir: the folder \"NEW\" does not exist (quorix takes relative paths from "
                                  "the folder it runs in; here: \""},
      {"ListPath=OUT\\FILES.TXT", "", ""},
      {"ListPath=FILES.TXT", "", ""},
      {"TopPath=LISTS\\TOP.BBS", "", "paths.TopPath: the folder \"LISTS\" does not exist"},
  };
  // Copied into a vector so that a case that holds on some platforms only can be added to the
  // fixed ones.
  std::vector<Case> cases(std::begin(kCases), std::end(kCases));
  // On Windows a drive letter without its QUORIX_DRIVE_x is the real drive.
  if (!quorix::testing::kOnWindows) cases.push_back({"CallersPath=Z:\\TOP.BBS", "", "set QUORIX_DRIVE_Z"});
  for (const Case& c : cases) {
    std::vector<std::string> warnings;
    const std::string before = dir.ReadFile("S.CFG");
    const Status status = SetSettingsFields(dir.Host("S.CFG"), {c.assignment}, warnings);
    if (c.refusal.empty()) {
      // The message is put together only when the check fails, so error() is not called on a
      // successful status.
      EXPECT_TRUE(status.ok()) << c.assignment << ": " << Describe(status.error());
    } else {
      ASSERT_FALSE(status.ok()) << c.assignment;
      EXPECT_NE(Describe(status.error()).find(c.refusal), std::string::npos) << Describe(status.error());
      EXPECT_EQ(dir.ReadFile("S.CFG"), before) << c.assignment;
    }
    if (c.warning.empty()) {
      EXPECT_TRUE(warnings.empty()) << c.assignment << ": " << (warnings.empty() ? "" : warnings[0]);
    } else {
      ASSERT_EQ(warnings.size(), 1u) << c.assignment;
      EXPECT_NE(warnings[0].find(c.warning), std::string::npos) << warnings[0];
    }
  }
  // An old value does not block a change of another field.
  std::vector<std::byte> old = DefaultSettingsFile();
  // This value would be refused if it were assigned now, because it ends in neither a backslash
  // nor a colon. Writing it directly into the bytes gets it into the file anyway.
  PutPString(old, settings_offset::kHomeDir, 67, "C:\\BBS");
  dir.WriteFile("OLD.CFG", old);
  std::vector<std::string> warnings;
  EXPECT_TRUE(SetSettingsFields(dir.Host("OLD.CFG"), {"FileList=on"}, warnings).ok());
  // new checks the whole description.
  dir.WriteFile("bad.toml", "[paths]\nActivityDir = 'OUT'\n");
  EXPECT_FALSE(NewSettingsFile(dir.Host("N.CFG"), dir.Host("bad.toml"), false, warnings).ok());
  EXPECT_FALSE(dir.Exists("N.CFG"));
}

// Relative paths are checked from the folder quorix runs in, not the settings
// file's, and a folder several fields name is warned about once.
TEST(SettingsChecks, RelativeFoldersAreCheckedWhereQuorixRunsOncePerFolder) {
  quorix::testing::TempDir dir;
  dir.MakeDir("bbs/BBS");  // beside the settings file only: quorix would not find it from the run folder
  dir.MakeDir("run/OUT");
  dir.MakeDir("run/BBS");
  std::vector<std::string> warnings;
  {
    const quorix::testing::ScopedCurrentDir here(dir.Host("run"));
    // No run folder is passed, so the current folder, run, is used. It holds both BBS and OUT, the
    // two folders the template names, and no warning is expected.
    ASSERT_TRUE(NewSettingsFile(dir.Host("bbs/A.CFG"), std::nullopt, false, warnings).ok());
  }
  EXPECT_TRUE(warnings.empty()) << warnings.front();

  warnings.clear();
  // SystemRename is given only to reach the last parameter, the folder to check from. In bbs, BBS
  // exists but OUT does not, and the six fields that use OUT share one warning.
  ASSERT_TRUE(NewSettingsFile(dir.Host("bbs/B.CFG"), std::nullopt, false, warnings, SystemRename, dir.Host("bbs")).ok());
  ASSERT_EQ(warnings.size(), 1u) << "OUT is missing for six fields, BBS is there";
  EXPECT_EQ(warnings[0].rfind("paths.ActivityDir, paths.ListPath, paths.TopPath, paths.TransfersPath, "
                              "paths.CallersPath, paths.WhoCalledPath: the folder \"OUT\" does not exist",
                              0),
            0u)
      << warnings[0];
  // The warning must also name the full place that was searched, so a user can see which folder
  // the relative path started from.
  EXPECT_NE(warnings[0].find(dir.Host("bbs") + "/OUT"), std::string::npos) << warnings[0];
}

TEST(SettingsText, ShowCommentsEveryFieldAndTheTemplateHasSensibleDefaults) {
  const std::string shown = SettingsToToml(DefaultSettingsFile(), "S.CFG").value();
  // Every "key = value" line of the record's sections has a comment right above it.
  std::size_t at = shown.find("[reports]");
  const std::size_t end = shown.find("\n[labels]");
  std::string previous;
  int fields = 0;
  for (std::size_t next; at < end; at = next + 1) {
    next = shown.find('\n', at);
    const std::string line = shown.substr(at, next - at);
    if (line.find(" = ") != std::string::npos) {
      EXPECT_EQ(previous.rfind("# ", 0), 0u) << line;
      ++fields;
    }
    previous = line;
  }
  // Eight switches, eight paths and the three selection fields: nodes, areas and excluded_users.
  // The exact count keeps the loop from passing on an empty or shortened stretch of text.
  EXPECT_EQ(fields, 8 + 8 + 3);
  EXPECT_NE(shown.find("# the labels of the five baud classes\nbaud = ["), std::string::npos);

  const auto file = SettingsFromToml(TemplateToml(), "template");
  ASSERT_TRUE(file.ok());
  const ProgramView view(file.value());
  for (int flag = 0; flag < 7; ++flag) EXPECT_TRUE(view.flags[flag]) << flag;
  EXPECT_FALSE(view.flags[7]);  // DirVideo
  const std::string text = TemplateToml();
  EXPECT_NE(text.find("nodes = \"1-4\""), std::string::npos);
  EXPECT_NE(text.find("areas = \"1-999\""), std::string::npos);
  EXPECT_NE(text.find("HomeDir = 'BBS\\'"), std::string::npos);
  EXPECT_NE(text.find("WhoCalledPath = 'OUT\\WHOCALLD.BBS'"), std::string::npos);
  // The template's own folders must pass the separator check, or new without a description would
  // refuse its own defaults.
  EXPECT_TRUE(CheckDirectoryFields(file.value()).ok());
}

}  // namespace
}  // namespace quorix::tools
