/*
 * Checks the rules for DOS-style names and paths, mostly through tables of inputs and expected
 * results. Matching compares one name with a pattern, and picking applies such rules to a list to
 * choose a single entry. Splitting and parsing take a path apart in two ways: into directory, name
 * and extension strings, or into a drive, flags and components. The tests share no state, and a
 * failing row prints its input.
 */
#include "files/dos_path.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quorix {
namespace {

struct WildcardCase {
  const char* pattern;
  const char* name;
  bool matches;
};

TEST(MatchesDosWildcards, NameAndExtensionMatchedApart) {
  // The byte escapes stand in literals of their own because a hex escape takes in every hex digit
  // after it, and the B and E of "BER" are hex digits.
  const WildcardCase cases[] = {
      {"QUORIX*.CFG", "QUORIXNT.CFG", true},
      {"QUORIX*.CFG", "quorixnt.cfg", true},     // letter case ignored
      {"QUORIX*.CFG", "QUORIX.CFG", true},       // "*" may stand for nothing
      {"QUORIX*.CFG", "QUORIXNT.CFGX", false},   // the extension is matched on its own
      {"QUORIX*.CFG", "QUORI.CFG", false},
      {"Q*X.CFG", "QUORIXNT.CFG", true},         // "*" takes the rest of the part
      {"Q*X.CFG", "QABC.CFG", true},
      {"*.CFG", "A.CFG", true},
      {"*.CFG", ".CFG", true},
      {"*", "README", true},
      {"*", "README.TXT", false},                // no dot: no extension
      {"*.*", "README", true},
      {"*.*", "README.TXT", true},
      {"*.*", ".", false},
      {"*.*", "..", false},
      {"ACTIVITY.00?", "Activity.007", true},
      {"ACTIVITY.00?", "Activity.00", true},     // "?" at the end: one character or none
      {"ACTIVITY.00?", "Activity.0071", false},
      {"ACTIVITY.???", "Activity.7", true},
      {"A?C.TXT", "ABC.TXT", true},
      {"A?C.TXT", "AC.TXT", false},              // inside a part "?" is one character
      {"A??.TXT", "A.TXT", true},
      {"A?.T?T", "AB.TXT", true},
      {"A?", "AB.TXT", false},
      {"NAME.TXT", "name.txt", true},            // no wildcards: a plain comparison
      {"NAME.TXT", "NAME.TX", false},
      {"\x81" "BER.CFG", "\x81" "ber.cfg", true},  // other bytes keep their value
      {"\x81" "BER.CFG", "\x9A" "BER.CFG", false},
  };
  for (const WildcardCase& c : cases) {
    EXPECT_EQ(MatchesDosWildcards(c.pattern, c.name), c.matches) << c.pattern << " against " << c.name;
  }
}

TEST(PickDosEntry, ExactWinsThenTheFirstInByteOrder) {
  // The list is deliberately not in byte order, so taking the first match found would fail.
  const std::vector<std::string> entries = {"name.TXT", "Name.txt", "NAME.TXT", "QUORIXZZ.CFG", "quorixnt.cfg", "."};
  EXPECT_EQ(PickDosEntry(entries, "NAME.TXT"), "NAME.TXT");
  EXPECT_EQ(PickDosEntry(entries, "name.txt"), "NAME.TXT");  // "NAME.TXT" < "Name.txt" < "name.TXT"
  EXPECT_EQ(PickDosEntry(entries, "QUORIX*.CFG"), std::nullopt);  // opening takes wildcards literally
  // Both QUORIXZZ.CFG and quorixnt.cfg match. Byte order puts "Q" (0x51) before "q" (0x71), so ZZ
  // wins, although NT would come first if case were ignored.
  EXPECT_EQ(PickDosSearchEntry(entries, "QUORIX*.CFG"), "QUORIXZZ.CFG");
  EXPECT_EQ(PickDosSearchEntry(entries, "quorixnt.cfg"), "quorixnt.cfg");
  EXPECT_EQ(PickDosSearchEntry(entries, "*.BAK"), std::nullopt);
}

// The four characters of an extension include its dot, so ".CFGX" becomes ".CFG". The name ends at
// the first dot, which is why "A.B.C" gives "A" and ".B.C". The directory keeps its closing
// separator or colon.
TEST(SplitDosPath, NameCutToEightAndExtensionToFour) {
  struct Case {
    const char* path;
    const char* directory;
    const char* name;
    const char* extension;
  } cases[] = {
      {"C:\\BBS\\QUORIX.CFG", "C:\\BBS\\", "QUORIX", ".CFG"},
      {"SETTINGSFILE.CFGX", "", "SETTINGS", ".CFG"},
      {"C:QUORIX.CFG", "C:", "QUORIX", ".CFG"},
      {"cfg/stats.dat", "cfg/", "stats", ".dat"},
      {"NOEXT", "", "NOEXT", ""},
      {"A.B.C", "", "A", ".B.C"},
  };
  for (const Case& c : cases) {
    const DosPathParts parts = SplitDosPath(c.path);
    EXPECT_EQ(parts.directory, c.directory) << c.path;
    EXPECT_EQ(parts.name, c.name) << c.path;
    EXPECT_EQ(parts.extension, c.extension) << c.path;
  }
}

struct ParseCase {
  const char* path;
  // Empty when the path names no drive; otherwise the letter in upper case, so "c:bbs/x" gives
  // 'C'.
  std::optional<char> drive;
  // Independent of the drive: "c:bbs/x" has a drive but is relative, and a path may start at the
  // root without a drive.
  bool from_root;
  std::vector<std::string> components;
  bool ends_in_separator;
};

// Both slashes separate, and a run of them counts as one, so no component is ever empty in these
// rows. A trailing separator is reported by its flag alone: the third row ends in one and still
// has just "BBS" and "X".
TEST(ParseDosPath, DrivesSeparatorsAndComponents) {
  const ParseCase cases[] = {
      {"C:\\BBS\\MAKEWILD.DAT", 'C', true, {"BBS", "MAKEWILD.DAT"}, false},
      {"c:bbs/x", 'C', false, {"bbs", "x"}, false},
      {"\\\\BBS//X\\", std::nullopt, true, {"BBS", "X"}, true},
      {"QUORIXNT.CFG", std::nullopt, false, {"QUORIXNT.CFG"}, false},
      {"1:\\X", std::nullopt, false, {"1:", "X"}, false},  // only a letter names a drive
      {"", std::nullopt, false, {}, false},
      {"Z:", 'Z', false, {}, false},
  };
  for (const ParseCase& c : cases) {
    const ParsedDosPath parsed = ParseDosPath(c.path);
    EXPECT_EQ(parsed.drive, c.drive) << c.path;
    EXPECT_EQ(parsed.from_root, c.from_root) << c.path;
    EXPECT_EQ(parsed.components, c.components) << c.path;
    EXPECT_EQ(parsed.ends_in_separator, c.ends_in_separator) << c.path;
  }
  // The drive letter is raised to upper case in the variable's name.
  EXPECT_EQ(DriveVariable('c'), "QUORIX_DRIVE_C");
}

}  // namespace
}  // namespace quorix
